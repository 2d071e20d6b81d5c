/*
 * Sends each wait to one process-wide replaceable function, or to the Win32 Sleep while none is
 * installed.
 */
#include "common/Sleep.h"

#include <windows.h>

#include <utility>

namespace {

SleepFunction& InstalledSleep()
{
    // Constructed on first use, whatever the order of static initialization.
    static SleepFunction installed;
    return installed;
}

}  // namespace

SleepFunction ReplaceSleepFunction(SleepFunction next)
{
    return std::exchange(InstalledSleep(), std::move(next));
}

void SleepMilliseconds(uint32_t milliseconds)
{
    if (const SleepFunction& installed = InstalledSleep()) {
        installed(milliseconds);
        return;
    }
    ::Sleep(milliseconds);
}
