#pragma once
// The update retrieval for one board model and one operating system. The controller
// drives it in two phases: PrepareCatalogInfo (catalog download, parse, selection), and
// after the user's consent DownloadPack then InstallPack. Each phase leaves its outcome
// in status; every failure is logged, nothing is thrown.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/UniqueHandle.h"
#include "update/CatalogSelection.h"

class Logger;

// The downloader's internal status; it never reaches the registry. The namespace keeps
// these names apart from the engine's registry status names.
namespace DownloaderStatus {
enum Value : int32_t {
    DownloaderCreated = 11,
    PhaseRunning = 12,
    ConfigInvalid = 13,
    CatalogDownloadFailed = 14,
    CatalogInvalid = 15,  // catalog missing, or no valid utility entry in it
    UtilityDisabled = 16,
    PackDownloadFailed = 17,  // download or hash check
    PackInstallFailed = 18,   // before the installer was started
    InstallerStartFailed = 19,
    PhaseCompleted = 20,
};
}  // namespace DownloaderStatus

// The chosen catalog entry, UTF-8 exactly as the catalog has it.
struct TargetDownloadInfo {
    std::string url;
    std::string fileExecute;    // relative to the work folder
    std::string fileParameter;
    std::string hash;           // SHA-256 in hexadecimal; empty: the pack is not checked

    bool IsPresent() const { return !url.empty() && !fileExecute.empty(); }
};

// The steps of InstallPack between taking hold of the installer file and letting it go.
enum class InstallStep {
    InstallerHeld,     // before the signature checks
    InstallerStarted,  // CreateProcessW has returned, the hold is still on
};

// Every plus sign becomes "%2B"; nothing else changes.
std::wstring EscapeModelName(std::wstring_view model);

class VarnexTidewireDownloader {
public:
    VarnexTidewireDownloader(std::wstring modelName, std::wstring osNameText, std::wstring downloadDirectory,
                             std::wstring subfolder, Logger& log);
    VarnexTidewireDownloader(const VarnexTidewireDownloader&) = delete;
    VarnexTidewireDownloader& operator=(const VarnexTidewireDownloader&) = delete;

    // Logs the four configuration values, empty ones included.
    void PrintConfig();
    // The catalog for the model into the work folder; status 14 on failure.
    bool DownloadCatalog();
    // The catalog phase; true (status 20) when a target was found.
    bool PrepareCatalogInfo();
    // Reads the saved catalog and fills targetInfo; status 15 or 16 on failure.
    bool ParseCatalog();
    // The pack into the work folder, hash-checked when the catalog gave a hash; status 17
    // on failure, unchanged on success. On success the pack stays held (no process can
    // change it) until InstallPack has unpacked it.
    bool DownloadPack();
    // Unpacks the pack, checks the installer's signer, runs the installer and waits for
    // it; status 18, or 19 when only the start failed. VerifyPackInstaller, then
    // RunVerifiedInstaller.
    bool InstallPack();
    // Every step of InstallPack before the start: removes a leftover installer, unpacks,
    // checks the signature and the signer. True leaves the installer held (no process can
    // change it) for RunVerifiedInstaller; false sets status 18 and holds nothing.
    bool VerifyPackInstaller();
    // Starts the installer that VerifyPackInstaller holds and waits for it; status 19
    // when it cannot be started. The hold ends once the start has been tried.
    bool RunVerifiedInstaller();
    // Extracts every entry of the pack into the work folder; false only when the archive
    // cannot be opened.
    bool UnzipPack();

    // EnsureTrailingBackslash(downloadDir + subfolderName).
    std::wstring WorkFolder() const;
    std::wstring CatalogPath() const;
    std::wstring PackPath() const;

    // The controller reads all of these, and sets status around the pack phase.
    std::wstring model;
    std::wstring osName;
    std::wstring downloadDir;
    std::wstring subfolderName;
    Logger& logger;
    int32_t status = DownloaderStatus::DownloaderCreated;
    TargetDownloadInfo targetInfo;
    // What the last ParseCatalog made of each product item (empty when there was no catalog file).
    std::vector<ItemDecision> selectionRecord;
    // Told of each InstallStep; lets a test try to swap the installer at those points.
    std::function<void(InstallStep)> installObserver;

private:
    // The catalog phase's answer to a failed allocation: no target, status 15.
    bool CatalogOutOfMemory();

    // The pack, open for reading and shared for reading only, from the end of its
    // download until its extraction has finished, so that the file whose digest was
    // checked is the file that is unpacked. It outlives DownloadPack on purpose;
    // DownloadPack and InstallPack let it go on every path.
    UniqueFile packHold;
    // Set by VerifyPackInstaller for RunVerifiedInstaller.
    UniqueFile installerHold;
    std::wstring verifiedInstaller;
    std::wstring verifiedCommandLine;
};
