/*
 * Answers whether the machine is online, from an installed replacement function if there is one
 * and otherwise from the network list manager over COM.
 */
#include "common/Connectivity.h"

#include <windows.h>

#include <netlistmgr.h>

#include <utility>

#include "common/ComPtr.h"

namespace {

// The function-local static is built on first use, so callers do not depend on initialisation
// order between source files.
ConnectivityFunction& InstalledAnswer()
{
    static ConnectivityFunction installed;
    return installed;
}

// {DCB00C01-570F-4A9B-8D69-199FDBA5723B} and {DCB00000-570F-4A9B-8D69-199FDBA5723B}.
constexpr CLSID kNetworkListManager = {0xDCB00C01, 0x570F, 0x4A9B, {0x8D, 0x69, 0x19, 0x9F, 0xDB, 0xA5, 0x72, 0x3B}};
constexpr IID kNetworkListManagerInterface = {
    0xDCB00000, 0x570F, 0x4A9B, {0x8D, 0x69, 0x19, 0x9F, 0xDB, 0xA5, 0x72, 0x3B}};

bool AskNetworkListManager()
{
    ComPtr<INetworkListManager> manager;
    if (FAILED(::CoCreateInstance(kNetworkListManager, nullptr, CLSCTX_ALL, kNetworkListManagerInterface,
                                  manager.PutVoid())) ||
        !manager)
        return false;
    VARIANT_BOOL connected = VARIANT_FALSE;
    // The property getter of IsConnectedToInternet.
    if (FAILED(manager->IsConnectedToInternet(&connected))) return false;
    // VARIANT_TRUE is -1, not 1, hence the comparison with the named constant.
    return connected == VARIANT_TRUE;
}

}  // namespace

ConnectivityFunction ReplaceConnectivityFunction(ConnectivityFunction next)
{
    return std::exchange(InstalledAnswer(), std::move(next));
}

bool IsConnectedToInternet()
{
    // An empty std::function tests false, which is how installing one brings the system's answer
    // back.
    if (const ConnectivityFunction& installed = InstalledAnswer()) return installed();
    return AskNetworkListManager();
}
