/*
 * Builds the addresses of a model's catalog and of the server probe, and brings a file to a local
 * path by copy or by HTTP. Both ways answer with a SourceResult: success with an empty message, or
 * failure with a text ready for the user.
 */
#include "catalogcheck/CatalogSource.h"

#include <windows.h>

#include "common/Constants.h"
#include "update/HttpTransfer.h"
#include "update/VarnexTidewireDownloader.h"

namespace {

std::wstring UrlPrefixAt(std::wstring_view host)
{
    std::wstring prefix(CatalogUrlPrefix);
    if (host.empty()) return prefix;
    // "https://" HOST "/support/...": only the host between the scheme and the path changes.
    const size_t hostStart = prefix.find(L"://") + 3;
    const size_t pathStart = prefix.find(L'/', hostStart);
    return prefix.substr(0, hostStart) + std::wstring(host) + prefix.substr(pathStart);
}

}  // namespace

std::wstring CatalogUrlFor(std::wstring_view model, std::wstring_view host)
{
    return UrlPrefixAt(host) + EscapeModelName(model) + std::wstring(PlatformSuffix);
}

// Leaves the model as typed, unlike CatalogUrlFor, so the two addresses differ for a model that
// EscapeModelName changes.
std::wstring ServerProbeUrlFor(std::wstring_view model, std::wstring_view host)
{
    return UrlPrefixAt(host) + std::wstring(model) + std::wstring(PlatformSuffix);
}

SourceResult CopyCatalogFile(const std::wstring& from, const std::wstring& path)
{
    // For a missing path the call returns INVALID_FILE_ATTRIBUTES, which has all bits set, so this
    // one test catches both folders and missing files.
    if (::GetFileAttributesW(from.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
        return {false, L"cannot read the catalog " + from + L": it is a folder or missing"};
    if (!::CopyFileW(from.c_str(), path.c_str(), FALSE))
        return {false, L"cannot read the catalog " + from + L": error " + std::to_wstring(::GetLastError())};
    return {true, {}};
}

// The word in what opens each failure message, so one method serves different kinds of file.
SourceResult FetchToFile(Logger& logger, const std::wstring& url, const std::wstring& path, bool retries,
                         std::wstring_view what)
{
    const std::wstring subject(what);
    if (retries) {
        const FetchMessages messages = {L"Server status: ", L"Server not ok", L"Download successfully",
                                        L"Download failed: "};
        if (FetchWithRetries(logger, url, path, messages)) return {true, {}};
        return {false, subject + L" download failed after every attempt of the engine's schedule: " + url};
    }
    // One pass of FetchWithRetries: the probe, then the download only on 200.
    const uint32_t status = QueryHttpStatus(url);
    if (status != 200) {
        // One number carries both kinds of failure, and WinINet's error codes start at 12000:
        // 12007 is shown as no HTTP answer, 404 as the server's answer.
        const std::wstring answer = status >= 12000 ? L"no HTTP answer (error " + std::to_wstring(status) + L")"
                                                    : L"the server answered " + std::to_wstring(status);
        return {false, subject + L" download failed: " + answer + L": " + url};
    }
    const TransferResult r = DownloadToFile(url, path);
    if (r.outcome != TransferOk)
        return {false, subject + L" download failed: transfer step " + std::to_wstring(r.outcome) + L" win:(" +
                           std::to_wstring(r.systemError) + L"): " + url};
    return {true, {}};
}
