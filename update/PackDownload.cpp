#include <windows.h>

#include <optional>

#include "common/Logger.h"
#include "common/Paths.h"
#include "common/Utf.h"
#include "update/HttpTransfer.h"
#include "update/Sha256.h"
#include "update/VarnexTidewireDownloader.h"

namespace {

std::string UpperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

bool VarnexTidewireDownloader::DownloadPack()
{
    logger.Info(L"Download QLN started");
    // The new download replaces the file an earlier one held.
    packHold.Reset();
    if (!targetInfo.IsPresent()) {
        status = DownloaderStatus::PackDownloadFailed;
        logger.Error(L"Target QLN download info object invalid");
        return false;
    }

    // downloadDir already ends in a backslash after the catalog phase.
    std::wstring folder = downloadDir + subfolderName;
    logger.Secret(L"Download QLN pack to: " + folder);
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        logger.ErrorWithLastError(L"Create download folder failed");
        status = DownloaderStatus::PackDownloadFailed;
        return false;
    }

    logger.Info(L"Downloading QLN pack...");
    // A URL that is not valid UTF-8 has no exact wide form: it is not fetched at all.
    std::optional<std::wstring> url = Utf8ToUtf16Strict(targetInfo.url);
    std::wstring path = PackPath();
    const FetchMessages messages = {L"Driver server status: ", L"Driver server not ok",
                                    L"Download QLN pack successfully", L"Download QLN pack failed: "};
    if (!url || !FetchWithRetries(logger, *url, path, messages)) {
        logger.Error(L"Download failed");
        status = DownloaderStatus::PackDownloadFailed;
        return false;
    }

    logger.Secret(L"QLN zip path: " + path);
    // From here until InstallPack has unpacked it, no process can change the pack.
    if (IsExistingFile(path))
        packHold.Reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!packHold) {
        logger.Error(L"QLN pack not found");
        status = DownloaderStatus::PackDownloadFailed;
        return false;
    }

    if (!targetInfo.hash.empty()) {
        std::string expected = UpperAscii(targetInfo.hash);
        std::string actual = UpperAscii(HashFileSha256(path));
        if (actual.empty() || actual != expected) {
            packHold.Reset();
            logger.Error(L"Downloaded QLN pack hash doesn't match");
            status = DownloaderStatus::PackDownloadFailed;
            return false;
        }
        logger.Info(L"Downloaded QLN hash verified");
    }

    logger.Info(L"Download QLN ended");
    return true;
}
