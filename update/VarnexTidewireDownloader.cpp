/*
 * Holds the downloader's configuration, derives the work folder and the file paths from it, and
 * fetches the catalog for the model. The paths are computed afresh from downloadDir and
 * subfolderName on each call, so a change to either public field moves them all.
 */
#include "update/VarnexTidewireDownloader.h"

#include <windows.h>

#include <utility>

#include "common/Constants.h"
#include "common/Logger.h"
#include "common/Paths.h"
#include "update/HttpTransfer.h"

std::wstring EscapeModelName(std::wstring_view model)
{
    std::wstring escaped;
    escaped.reserve(model.size());
    for (wchar_t c : model) {
        // A plus sign in a query string is commonly decoded as a space, so "X+Y" is sent as
        // "X%2BY" to arrive unchanged.
        if (c == L'+')
            escaped += L"%2B";
        else
            escaped += c;
    }
    return escaped;
}

VarnexTidewireDownloader::VarnexTidewireDownloader(std::wstring modelName, std::wstring osNameText,
                                                   std::wstring downloadDirectory, std::wstring subfolder,
                                                   Logger& log)
    : model(std::move(modelName)),
      osName(std::move(osNameText)),
      downloadDir(std::move(downloadDirectory)),
      subfolderName(std::move(subfolder)),
      logger(log)
{
}

std::wstring VarnexTidewireDownloader::WorkFolder() const
{
    // The two parts are joined without a separator, so downloadDir has to end in a backslash
    // already: "C:\dl\" and "Quillon" give "C:\dl\Quillon\".
    return EnsureTrailingBackslash(downloadDir + subfolderName);
}

std::wstring VarnexTidewireDownloader::CatalogPath() const
{
    return WorkFolder() + std::wstring(CatalogFileName);
}

std::wstring VarnexTidewireDownloader::PackPath() const
{
    return WorkFolder() + std::wstring(PackFileName);
}

void VarnexTidewireDownloader::PrintConfig()
{
    logger.Info(L"\nModel: " + model + L"\nOS: " + osName + L"\nDownload dir: " + downloadDir +
                L"\nSubfolder name: " + subfolderName + L"\n");
}

bool VarnexTidewireDownloader::DownloadCatalog()
{
    logger.Info(L"Download Tidewire started");
    std::wstring folder = WorkFolder();
    logger.Secret(L"Download XML to: " + folder);
    // A folder left by an earlier run is accepted. CreateDirectoryW makes only the last component,
    // so a missing parent ends here with error 3.
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        logger.ErrorWithLastError(L"Create download folder failed");
        status = DownloaderStatus::CatalogDownloadFailed;
        return false;
    }

    std::wstring escaped = EscapeModelName(model);
    logger.Info(L"Converted name..." + escaped + L"...");
    std::wstring url = std::wstring(CatalogUrlPrefix) + escaped + std::wstring(PlatformSuffix);
    logger.Secret(L"Download Tidewire XML from: " + url);
    std::wstring path = CatalogPath();
    logger.Secret(L"Save Tidewire XML to: " + path);
    logger.Info(L"Downloading Tidewire...");

    const FetchMessages messages = {L"Tidewire server status: ", L"Tidewire server not ok",
                                    L"Download Tidewire successfully", L"Download Tidewire failed: "};
    if (!FetchWithRetries(logger, url, path, messages)) {
        logger.Error(L"Download failed");
        status = DownloaderStatus::CatalogDownloadFailed;
        return false;
    }
    logger.Info(L"Download Tidewire ended");
    // On success status keeps the value it had; in this method only the failure paths write it.
    return true;
}
