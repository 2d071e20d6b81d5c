/*
 * Supplies the fixed names through which the engine and its neighbouring components find each
 * other's registry values, and builds the path of the engine's own key.
 */
#include "engine/RegistryNames.h"

RegistryNames MakeRegistryNames(int32_t variant)
{
    const wchar_t* product = variant == 1 ? L"Varnex Quillon" : variant == 2 ? L"Quillon" : L"";
    return RegistryNames{
        product,
        L"QLNEngineSvc",
        L"QLNEngineUI",
        L"QLNNetDrivers",
        L"Status",
        L"BrevlinStatus",
        L"{3C1F7A20-5D4B-4E8A-9B6C-2F0E1D7A4B95}_is1",
        L"QLNEngine",
    };
}

std::wstring EngineKeyPath(const RegistryNames& names)
{
    return L"SOFTWARE\\" + names.uiKeyName;
}
