// QLNCatalogCheck: what the engine makes of a catalog, per OS, and why.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "catalogcheck/CatalogCheckRun.h"
#include "catalogcheck/CheckOptions.h"
#include "common/UniqueHandle.h"
#include "common/Utf.h"

namespace {

// Text to a console in UTF-16, bytes of UTF-8 to a file or pipe; false when not all of it
// could be written.
bool Write(HANDLE target, const std::string& utf8)
{
    if (utf8.empty()) return true;
    if (!target || target == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    if (::GetConsoleMode(target, &mode)) {
        const std::wstring wide = Utf8ToUtf16(utf8);
        DWORD written = 0;
        return ::WriteConsoleW(target, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
               written == wide.size();
    }
    DWORD written = 0;
    return ::WriteFile(target, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) &&
           written == utf8.size();
}

void WriteLine(HANDLE target, const std::wstring& line)
{
    Write(target, Utf16ToUtf8(L"QLNCatalogCheck: " + line + L"\n"));
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    // The engine's hash and signer code print diagnostics on the C runtime's standard
    // output; they go to standard error, so that standard output holds only the report.
    UniqueKernelHandle output;
    if (::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_OUTPUT_HANDLE), ::GetCurrentProcess(),
                          output.Put(), 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        std::fflush(stdout);
        _dup2(_fileno(stderr), _fileno(stdout));
    }
    // Without a duplicate (no standard output to copy) the report goes where it can.
    const HANDLE report = output ? output.Get() : ::GetStdHandle(STD_OUTPUT_HANDLE);

    const std::vector<std::wstring> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedArguments parsed = ParseCheckArguments(arguments);
    if (parsed.help) {
        return Write(report, Utf16ToUtf8(CheckUsage)) ? 0 : 2;
    }
    if (!parsed.ok) {
        WriteLine(error, parsed.error + L" (--help shows the usage)");
        return 2;
    }
    CheckRunResult result;
    try {
        result = RunCatalogCheck(parsed.options);
    } catch (const std::bad_alloc&) {
        // The engine's parser gives up on a catalog larger than memory; so does the tool, in words.
        WriteLine(error, L"out of memory while reading the catalog");
        return 2;
    }
    const bool written = Write(report, result.output);
    for (const std::wstring& message : result.messages) WriteLine(error, message);
    if (!written) {
        WriteLine(error, L"cannot write the report to standard output: error " + std::to_wstring(::GetLastError()));
        return 2;
    }
    return result.exitCode;
}
