// Stands in for the vendor's installer in tests: after a short pause (so that a caller
// that does not wait would miss it) it writes its command line and working directory,
// UTF-8, one per line, to its own path + ".run.txt", and exits with the code given as
// "/exit=N" on the command line (0 without one).
#include <windows.h>

#include <cwchar>
#include <string>

#include "common/UniqueHandle.h"
#include "common/Utf.h"

int wmain()
{
    ::Sleep(300);
    std::wstring commandLine = ::GetCommandLineW();
    wchar_t directory[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, directory);
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);

    std::string report = Utf16ToUtf8(commandLine) + "\n" + Utf16ToUtf8(directory) + "\n";
    std::wstring reportPath = std::wstring(self) + L".run.txt";
    UniqueFile file(::CreateFileW(reportPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
        DWORD written = 0;
        ::WriteFile(file.Get(), report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
    }

    int code = 0;
    if (const wchar_t* exit = std::wcsstr(commandLine.c_str(), L"/exit=")) code = std::wcstol(exit + 6, nullptr, 10);
    return code;
}
