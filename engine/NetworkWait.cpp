/*
 * Blocks until the server answers 200 or the retry schedule is used up, checking the connectivity
 * before each probe.
 */
#include "engine/NetworkWait.h"

#include <windows.h>

#include <objbase.h>

#include "common/Connectivity.h"
#include "common/Logger.h"
#include "common/Sleep.h"
#include "update/HttpTransfer.h"

uint32_t WaitForServer(Logger& logger, const std::wstring& probeUrl)
{
    size_t retry = 0;
    bool offlineLogged = false;
    for (;;) {
        // Balanced by nothing on purpose: the program keeps COM until it ends, and a
        // repeated initialisation only counts up.
        ::CoInitialize(nullptr);
        if (!IsConnectedToInternet()) {
            if (!offlineLogged) {
                logger.Error(L"No internet detected");
                offlineLogged = true;
            }
            // Being offline restarts the schedule, so attempts made before the interruption do not
            // count against the server.
            retry = 0;
            SleepMilliseconds(OfflinePollMilliseconds);
            continue;
        }
        uint32_t result = QueryHttpStatus(probeUrl);
        if (result == 200) {
            logger.Info(L"Driver server available");
            return 200;
        }
        logger.Error(L"Driver server not ok: res(" + std::to_wstring(result) + L")");
        // The check comes after the probe, so a schedule of n delays allows n + 1 probes, the last
        // one without a wait after it.
        if (retry >= RetryDelays.size()) {
            logger.Info(L"Driver server unavailable");
            return result;
        }
        SleepMilliseconds(RetryDelays[retry] * 1000);
        ++retry;
    }
}
