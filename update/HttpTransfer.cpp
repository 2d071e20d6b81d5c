/*
 * Opens a URL with WinINet and hands back both handles with an outcome, on which the status probe
 * and the file download build. Each of these two opens the URL for itself, so a successful attempt
 * in the retry loop sends two requests, first the probe and then the download. Failures travel as
 * return values, not exceptions.
 */
#include "update/HttpTransfer.h"

#include <utility>

#include "common/Logger.h"

namespace {

// INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE
constexpr DWORD kOpenUrlFlags = 0x84000100;
constexpr DWORD kNoConnection = 12029;  // ERROR_INTERNET_CANNOT_CONNECT
constexpr DWORD kReadChunk = 1024;

OpenedUrl TryOpenUrl(const std::wstring& url, DWORD accessType)
{
    OpenedUrl opened;
    opened.internet.Reset(::InternetOpenW(L"", accessType, nullptr, nullptr, 0));
    if (!opened.internet) {
        opened.result = {InternetOpenFailed, ::GetLastError()};
        return opened;
    }
    opened.request.Reset(::InternetOpenUrlW(opened.internet.Get(), url.c_str(), nullptr, 0, kOpenUrlFlags, 0));
    if (!opened.request) {
        // The error number is read before the session handle is closed, because closing it can
        // overwrite the thread's last error.
        opened.result = {UrlOpenFailed, ::GetLastError()};
        opened.internet.Reset();
        return opened;
    }
    opened.result = {TransferOk, 0};
    return opened;
}

}  // namespace

OpenedUrl OpenUrl(const std::wstring& url)
{
    OpenedUrl opened = TryOpenUrl(url, INTERNET_OPEN_TYPE_DIRECT);
    // Only 12029 leads to the second try. Another failure, such as a name that does not resolve,
    // is returned from the direct attempt as it is.
    if (opened.result.outcome != TransferOk && opened.result.systemError == kNoConnection)
        opened = TryOpenUrl(url, INTERNET_OPEN_TYPE_PRECONFIG);
    return opened;
}

uint32_t QueryHttpStatus(const std::wstring& url)
{
    OpenedUrl opened = OpenUrl(url);
    if (opened.result.outcome != TransferOk) return opened.result.systemError;
    DWORD status = 0;
    DWORD length = sizeof(status);
    BOOL ok = ::HttpQueryInfoW(opened.request.Get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                               &length, nullptr);
    return ok ? status : 0;
}

TransferResult DownloadToFile(const std::wstring& url, const std::wstring& path)
{
    OpenedUrl opened = OpenUrl(url);
    if (opened.result.outcome != TransferOk) return opened.result;

    UniqueFile file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {FileCreateFailed, ::GetLastError()};

    BYTE buffer[kReadChunk] = {};
    for (;;) {
        DWORD got = 0;
        if (!::InternetReadFile(opened.request.Get(), buffer, kReadChunk, &got))
            return {BodyReadFailed, ::GetLastError()};
        // A successful read of zero bytes marks the end of the body. An empty body still leaves an
        // empty file, which CREATE_ALWAYS has already made.
        if (got == 0) return {TransferOk, 0};
        DWORD written = 0;
        if (!::WriteFile(file.Get(), buffer, got, &written, nullptr)) return {FileWriteFailed, ::GetLastError()};
    }
}

bool FetchWithRetries(Logger& logger, const std::wstring& url, const std::wstring& path,
                      const FetchMessages& messages)
{
    for (uint32_t delay : RetryDelays) {
        uint32_t status = QueryHttpStatus(url);
        logger.Info(std::wstring(messages.statusPrefix) + std::to_wstring(status));
        // A system error number or 0 in status also takes the else branch, so a URL that did not
        // open is retried just like a 503.
        if (status == 200) {
            TransferResult r = DownloadToFile(url, path);
            if (r.outcome == TransferOk) {
                logger.Info(messages.success);
                return true;
            }
            logger.Error(std::wstring(messages.failurePrefix) + std::to_wstring(r.outcome) + L" win:(" +
                         std::to_wstring(r.systemError) + L")");
        } else {
            logger.Info(messages.notOk);
        }
        // The wait follows the last attempt too: four failures wait 60 + 300 + 300 + 1 = 661
        // seconds in all.
        SleepMilliseconds(delay * 1000);
    }
    return false;
}
