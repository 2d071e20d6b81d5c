#pragma once
// The outcome of a run as the engine leaves it in the registry value "Status". Scoped, so
// that its names stand beside the downloader's internal status names.
#include <cstdint>

enum class EngineStatus : int32_t {
    ConfigInvalid = 1,
    WaitingForNetwork = 2,
    ServerUnavailable = 3,
    BrevlinInstalled = 4,
    UserDeclined = 5,
    TermsNotRun = 6,
    TermsNotAccepted = 7,
    DownloaderFailed = 8,
    CatalogInfoFailed = 9,
    UtilityFailed = 10,
    UtilityDone = 20,
};
