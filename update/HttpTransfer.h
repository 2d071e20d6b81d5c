#pragma once
// The engine's only network layer, on WinINet: open a URL, probe its HTTP status, stream
// its body into a file, and the probed download with retries. Every call is blocking;
// nothing is kept between calls (no connection reuse, no cache).
#include <windows.h>
#include <wininet.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/Sleep.h"  // the retry waits
#include "common/UniqueHandle.h"

class Logger;

struct InternetHandleTraits {
    using Handle = HINTERNET;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::InternetCloseHandle(h); }
};
using UniqueInternetHandle = UniqueHandle<InternetHandleTraits>;

// The values appear as decimal numbers in log lines.
enum TransferOutcome : uint32_t {
    TransferOk = 1,
    InternetOpenFailed = 2,
    UrlOpenFailed = 3,
    FileCreateFailed = 4,
    BodyReadFailed = 5,
    FileWriteFailed = 7,
};

struct TransferResult {
    uint32_t outcome = TransferOk;
    uint32_t systemError = 0;  // last error at the failing step; 0 on success
};

// Whole seconds between the attempts of FetchWithRetries (and the server probes).
inline constexpr std::array<uint32_t, 4> RetryDelays = {60, 300, 300, 1};

// On success both handles are open. Members are destroyed in reverse order, so the
// request is closed before the internet handle it belongs to.
struct OpenedUrl {
    TransferResult result;
    UniqueInternetHandle internet;
    UniqueInternetHandle request;
};

// A GET that bypasses every cache: first directly, and once more with the system's
// proxy settings when the direct try found no connection (12029).
OpenedUrl OpenUrl(const std::wstring& url);

// The HTTP status; 0 when the URL opened but the status could not be read; the system
// error number when the URL could not be opened. The body is not read.
uint32_t QueryHttpStatus(const std::wstring& url);

// Replaces the file at path with the response body, whatever the HTTP status. A failed
// transfer leaves the partial file on disk.
TransferResult DownloadToFile(const std::wstring& url, const std::wstring& path);

// The caller's texts for the log lines of one FetchWithRetries.
struct FetchMessages {
    std::wstring_view statusPrefix;
    std::wstring_view notOk;
    std::wstring_view success;
    std::wstring_view failurePrefix;
};

// Probe, download on 200, otherwise wait the next delay of RetryDelays; true once the
// file was downloaded. A run that never succeeds returns false after the last wait.
bool FetchWithRetries(Logger& logger, const std::wstring& url, const std::wstring& path,
                      const FetchMessages& messages);
