/*
 * Holds the state of one run, namely the two names from the command line, the status store and the
 * downloader, and offers the steps that work on it. CreateDownloader has to succeed before either
 * prepare step can do anything. The catalog phase and the pack phase then use the same downloader
 * object, and its status field, not a return value alone, decides whether a phase succeeded.
 */
#include "engine/UICore.h"

#include <windows.h>

#include <shellapi.h>

#include <new>

#include "common/Constants.h"
#include "common/Logger.h"
#include "common/Paths.h"
#include "common/WindowHandles.h"
#include "engine/NetworkWait.h"

ProgramArguments ParseProgramArguments(const wchar_t* commandLine)
{
    int count = 0;
    UniqueLocalMemory<LPWSTR> arguments(::CommandLineToArgvW(commandLine, &count));
    // The program name counts as an argument: engine.exe "Model X" OS1 gives a count of 3, and the
    // names are items 1 and 2. Further arguments are ignored.
    if (!arguments || count < 3) return {};
    // The strings are copied into the result before the argument block is released.
    return {arguments.Get()[1], arguments.Get()[2]};
}

UICore::UICore(int32_t variant, Logger& log) : UICore(variant, log, ::GetCommandLineW()) {}

UICore::UICore(int32_t variant, Logger& log, const wchar_t* commandLine)
    : logger(log), store(MakeRegistryNames(variant))
{
    ProgramArguments arguments = ParseProgramArguments(commandLine);
    modelName = std::move(arguments.modelName);
    osName = std::move(arguments.osName);
    logger.Info(L"Model name: " + modelName);
    logger.Info(L"OS name: " + osName);
}

uint32_t UICore::WaitForNetwork()
{
    // The model goes in unchanged: unlike the catalog request, a "+" is not escaped here.
    return WaitForServer(logger, std::wstring(CatalogUrlPrefix) + modelName + std::wstring(PlatformSuffix));
}

bool UICore::CreateDownloader()
{
    if (modelName.empty() || osName.empty()) {
        logger.Error(L"UI config is not valid");
        return false;
    }
    logger.Info(L"UI config checked");
    // An earlier downloader is destroyed before the new one is constructed, so two never exist
    // side by side.
    downloader.reset();
    downloader.reset(new (std::nothrow) VarnexTidewireDownloader(modelName, osName, GetTempDirectory(),
                                                                 std::wstring(ProductTitle), logger));
    if (!downloader) {
        logger.Error(L"Tidewire downloader create failed");
        return false;
    }
    logger.Info(L"Tidewire downloader created");
    return true;
}

bool UICore::PrepareUpdateInfo()
{
    if (!downloader) {
        logger.Error(L"VarnexTidewireDownloader init failed");
        return false;
    }
    logger.Info(L"Prepare Tidewire info started");
    downloader->PrepareCatalogInfo();
    if (downloader->status == DownloaderStatus::PhaseCompleted) {
        logger.Info(L"Prepare Tidewire info ended");
        return true;
    }
    logger.Error(L"Prepare Tidewire info failed");
    return false;
}

bool UICore::PrepareUtility()
{
    if (!downloader) {
        logger.Error(L"VarnexTidewireDownloader init failed");
        return false;
    }
    logger.Info(L"Prepare QLN utility started");
    VarnexTidewireDownloader& d = *downloader;
    // The catalog phase left PhaseCompleted here. Without this reset, a pack step that returned
    // false and left the status alone would be reported as a success.
    d.status = DownloaderStatus::PhaseRunning;
    if (!d.model.empty() && !d.osName.empty() && !d.downloadDir.empty() && !d.subfolderName.empty()) {
        // InstallPack runs only after a successful download. A step that returns true but has set
        // another status keeps that status, and the phase then counts as failed.
        if (d.DownloadPack() && d.InstallPack() && d.status == DownloaderStatus::PhaseRunning)
            d.status = DownloaderStatus::PhaseCompleted;
    } else {
        logger.Error(L"DL config is not valid");
        d.status = DownloaderStatus::ConfigInvalid;
    }
    // An installer that could not be started (status 19) installed nothing: a failure.
    if (d.status == DownloaderStatus::PhaseCompleted) {
        logger.Info(L"Prepare QLN utility ended");
        return true;
    }
    logger.Error(L"Prepare QLN utility failed");
    return false;
}
