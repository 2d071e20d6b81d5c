/*
 * Runs the engine from its first log line to the end of its message loop, as one chain of gates.
 * The logger comes first, then the GDI+ session and the pictures, then the controller, whose
 * constructor needs the logger. Each gate after that either lets the run go on or ends it with a
 * status in the registry, and the popup is created only when they all pass. From there the flow
 * continues in the popup's message handlers, reached through the loop here.
 */
#include "engine/EngineMain.h"

#include <memory>

#include "common/GdiplusHandles.h"
#include "common/Logger.h"
#include "common/OwnerSlot.h"
#include "common/Paths.h"
#include "engine/Pictures.h"
#include "engine/Popup.h"
#include "engine/UICore.h"

namespace {

constexpr int32_t kRegistryVariant = 2;
constexpr int32_t kVerbosity = 2;

template <int Id>
void LoadPicture()
{
    // The load result is not used: a picture that fails to decode leaves an object without a
    // bitmap in its slot, and start-up goes on.
    PictureSlot<Id>::Install(std::make_unique<ImageResource>()).LoadFromResource(Id);
}

int RunMessageLoop()
{
    MSG message = {};
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; the comparison ends the loop on both.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

int RunEngine(HINSTANCE instance, int showCommand)
{
    Logger& logger = OwnerSlot<Logger>::Emplace(LogMode::File, kVerbosity);
    logger.Configure(GetLocalAppDataDirectory(), L"Motherboard Utility", L"UI.log");
    logger.Open();
    if (logger.HasOutput()) logger.WriteStartBanner();
    logger.Info(L"UI started");

    // The session is installed before the pictures, so that they are gone before it ends.
    OwnerSlot<GdiplusSession>::Emplace();
    logger.Info(L"GDI+ initialized");
    LoadPicture<BackgroundPicture>();
    LoadPicture<YesHoveredPicture>();
    LoadPicture<YesNormalPicture>();
    LoadPicture<NoHoveredPicture>();
    LoadPicture<NoNormalPicture>();
    logger.Info(L"UI images loaded");

    UICore& core = OwnerSlot<UICore>::Emplace(kRegistryVariant, logger);
    StatusStore& store = core.Store();
    // Both names are empty when fewer than two arguments were passed; an argument given as "" also
    // ends the run here.
    if (core.ModelName().empty() || core.OsName().empty()) {
        logger.Error(L"UICore config is not valid");
        store.WriteStatus(EngineStatus::ConfigInvalid);
        return 0;
    }
    logger.Info(L"UICore created");
    // This status stays in the registry during the wait and, once the gates pass, until a button
    // sequence overwrites it.
    store.WriteStatus(EngineStatus::WaitingForNetwork);
    logger.Info(L"Waiting for network connection...");
    if (core.WaitForNetwork() != 200) {
        store.WriteStatus(EngineStatus::ServerUnavailable);
        return 0;
    }
    if (store.IsBrevlinInstalled()) {
        logger.Info(L"Brevlin already installed, process end");
        logger.Info(L"Brevlin installed, UI ended");
        store.WriteStatus(EngineStatus::BrevlinInstalled);
        return 0;
    }
    logger.Info(L"Brevlin is not installed, continue");
    if (!core.CreateDownloader()) {
        store.WriteStatus(EngineStatus::DownloaderFailed);
        return 0;
    }
    if (!core.PrepareUpdateInfo()) {
        store.WriteStatus(EngineStatus::CatalogInfoFailed);
        return 0;
    }
    if (!CreatePopup(instance, showCommand)) return 0;
    return RunMessageLoop();  // the popup posts its quit message with 0
}
