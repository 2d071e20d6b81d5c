/*
 * Builds timestamped lines and sends them to a file or a console, filtered by verbosity. Configure
 * chooses the location, Open creates the output, and the level methods pass through Writes to
 * WriteLine, which drops the line if there is no output. The destructor writes a closing line and
 * lets go of whatever Open obtained.
 */
#include "common/Logger.h"

#include <cwchar>
#include <new>

#include "common/Paths.h"
#include "common/Utf.h"

namespace {

constexpr wchar_t kDefaultFileName[] = L"LOG.log";

// Each tag is padded to nine characters so that the messages line up. A value outside the enum
// gets an empty tag.
std::wstring_view TagOf(LogLevel level)
{
    switch (level) {
    case LogLevel::Info: return L" [INFO]  ";
    case LogLevel::Warn: return L" [WARN]  ";
    case LogLevel::Error: return L" [ERROR] ";
    case LogLevel::Secret: return L" [SECRET]";
    }
    return {};
}

bool HoldsBackslash(std::wstring_view s) { return s.find(L'\\') != std::wstring_view::npos; }

}  // namespace

std::wstring FormatTimestamp()
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t buffer[50];
    // All fields but the year are padded to two digits, so month 3 is written 03.
    int n = std::swprintf(buffer, 50, L"%d-%02d-%02d-%02d:%02d:%02d", now.wYear, now.wMonth, now.wDay,
                          now.wHour, now.wMinute, now.wSecond);
    if (n < 0) return L"0000-00-00-000000";
    return std::wstring(buffer, static_cast<size_t>(n));
}

Logger::~Logger()
{
    if (HasOutput()) {
        // Must come before the handle is reset, or the closing line would have nowhere to go.
        Info(L"<<< Logging ended");
        fileHandle.Reset();
    }
    if (HasConsole()) {
        ::FreeConsole();
        consoleHandle = nullptr;
    }
}

void Logger::Configure(std::wstring_view base, std::wstring_view sub, std::wstring_view file)
{
    // Clearing first means that an empty base discards an earlier location as well.
    baseDirectory.clear();
    subfolder.clear();
    fileName.clear();
    if (base.empty()) return;
    baseDirectory = EnsureTrailingBackslash(base);
    // With base C:\logs and subfolder a\b, the subfolder is dropped and the file goes directly
    // into C:\logs.
    if (!sub.empty() && !HoldsBackslash(sub)) subfolder = sub;
    fileName = (!file.empty() && !HoldsBackslash(file)) ? std::wstring(file) : kDefaultFileName;
}

void Logger::UseDefaultLocation()
{
    baseDirectory = GetTempDirectory();
    subfolder.clear();
    fileName = kDefaultFileName;
}

void Logger::Open()
{
    if (mode == LogMode::Console) {
        ::AllocConsole();
        consoleHandle = ::GetStdHandle(STD_OUTPUT_HANDLE);
        return;
    }
    if (mode != LogMode::File) return;

    if (baseDirectory.empty()) UseDefaultLocation();
    if (!subfolder.empty()) {
        std::wstring folder = baseDirectory + subfolder;
        // An existing folder is fine. Any other failure, such as a missing parent, moves the log
        // to the default location instead of giving it up.
        if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            UseDefaultLocation();
    }
    // Others may read the log while it is being written, but not write to it.
    fileHandle.Reset(::CreateFileW(LogPath().c_str(), FILE_ALL_ACCESS, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
}

std::wstring Logger::LogPath() const
{
    return EnsureTrailingBackslash(baseDirectory + subfolder) + fileName;
}

void Logger::WriteStartBanner()
{
    if (verbosity != 2 && verbosity != 3) return;
    Info(L">>> Logging started");
    // Call this after Open, which may have switched to the default location.
    Info(L"Log path: " + LogPath());
}

// Level 1 lets warnings and errors through, 2 adds information and 3 adds secrets. Any other
// verbosity, 0 included, writes nothing.
bool Logger::Writes(LogLevel level) const
{
    switch (level) {
    case LogLevel::Info: return verbosity == 2 || verbosity == 3;
    case LogLevel::Warn:
    case LogLevel::Error: return verbosity >= 1 && verbosity <= 3;
    case LogLevel::Secret: return verbosity == 3;
    }
    return false;
}

void Logger::Info(std::wstring_view message)
{
    if (Writes(LogLevel::Info)) WriteLine(message, LogLevel::Info);
}

void Logger::Warn(std::wstring_view message)
{
    if (Writes(LogLevel::Warn)) WriteLine(message, LogLevel::Warn);
}

void Logger::Error(std::wstring_view message)
{
    if (Writes(LogLevel::Error)) WriteLine(message, LogLevel::Error);
}

void Logger::Secret(std::wstring_view message)
{
    if (Writes(LogLevel::Secret)) WriteLine(message, LogLevel::Secret);
}

void Logger::ErrorWithLastError(std::wstring_view message)
{
    // Taken before anything else, since building the text could change the last error.
    DWORD lastError = ::GetLastError();
    if (!Writes(LogLevel::Error)) return;
    std::wstring text(message);
    text += L" -- error:";
    text += std::to_wstring(lastError);
    WriteLine(text, LogLevel::Error);
}

// A line that cannot be built for want of memory is dropped like a failed write.
void Logger::WriteLine(std::wstring_view message, LogLevel level)
try {
    std::wstring line;
    line.reserve(32 + message.size());
    line += L'[';
    line += FormatTimestamp();
    line += L']';
    line += TagOf(level);
    line += L": ";
    line += message;
    line += L'\n';

    if (mode == LogMode::File && fileHandle) {
        // The file receives UTF-8 bytes, while the console takes the UTF-16 text directly.
        std::string bytes = Utf16ToUtf8(line);
        // Required by WriteFile when no OVERLAPPED is given; the count itself is not used.
        DWORD written = 0;
        ::WriteFile(fileHandle.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    } else if (mode == LogMode::Console && HasConsole()) {
        DWORD written = 0;
        ::WriteConsoleW(consoleHandle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
} catch (const std::bad_alloc&) {
}
