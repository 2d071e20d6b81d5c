#pragma once
// The engine's line-oriented log: one timestamped line per event, written unbuffered
// (write-through) so that the file is complete up to the last line even if the process
// is killed. No operation reports an error: a log that cannot be written is dropped.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/UniqueHandle.h"

// Kept as a plain 32-bit value: any other value formats lines and drops them.
enum LogMode : int32_t {
    Console = 1,
    File = 2,
};

enum class LogLevel : int32_t {
    Info = 1,
    Warn = 2,
    Error = 3,
    Secret = 4,
};


class Logger {
public:
    Logger(LogMode initialMode, int32_t initialVerbosity) : mode(initialMode), verbosity(initialVerbosity) {}
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void SetMode(LogMode next) { mode = next; }
    void SetVerbosity(int32_t next) { verbosity = next; }
    int32_t Verbosity() const { return verbosity; }

    // Sets where Open puts the file. An empty base leaves the location unset (Open then
    // uses the defaults); a subfolder or file name holding a backslash is not taken.
    void Configure(std::wstring_view base, std::wstring_view sub, std::wstring_view file);
    // The temporary directory, no subfolder, "LOG.log".
    void UseDefaultLocation();
    // Console mode: allocates a console. File mode: creates the log folder (one level)
    // and replaces the file.
    void Open();
    std::wstring LogPath() const;
    // Whether Open produced a console or file to write to.
    bool HasOutput() const { return static_cast<bool>(fileHandle) || HasConsole(); }

    void WriteStartBanner();

    void Info(std::wstring_view message);
    void Warn(std::wstring_view message);
    void Error(std::wstring_view message);
    void Secret(std::wstring_view message);
    // An Error line: message + " -- error:" + the last-error number at the time of the call.
    void ErrorWithLastError(std::wstring_view message);

    // Formats one line and writes it, whatever the verbosity.
    void WriteLine(std::wstring_view message, LogLevel level);

private:
    bool Writes(LogLevel level) const;
    bool HasConsole() const { return consoleHandle != nullptr && consoleHandle != INVALID_HANDLE_VALUE; }

    int32_t mode;
    int32_t verbosity;
    std::wstring baseDirectory;
    std::wstring subfolder;
    std::wstring fileName;
    // Borrowed from GetStdHandle: the process's standard output, which the logger did not
    // open and never closes.
    HANDLE consoleHandle = nullptr;
    UniqueFile fileHandle;
};

// "%d-%02d-%02d-%02d:%02d:%02d" of the local time, or "0000-00-00-000000".
std::wstring FormatTimestamp();
