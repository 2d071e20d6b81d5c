// Stands in for the vendor's installer in tests: after a short pause (so that a caller
// that does not wait would miss it) it writes its command line and working directory,
// UTF-8, one per line, to its own path + ".run.txt", and exits with the code given as
// "/exit=N" on the command line (0 without one).
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

std::string Utf8(const std::wstring& text)
{
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

int wmain()
{
    ::Sleep(300);
    std::wstring commandLine = ::GetCommandLineW();
    wchar_t directory[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, directory);
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);

    std::string report = Utf8(commandLine) + "\n" + Utf8(directory) + "\n";
    std::wstring reportPath = std::wstring(self) + L".run.txt";
    HANDLE file = ::CreateFileW(reportPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
        ::CloseHandle(file);
    }

    int code = 0;
    if (const wchar_t* exit = std::wcsstr(commandLine.c_str(), L"/exit=")) code = std::wcstol(exit + 6, nullptr, 10);
    return code;
}
