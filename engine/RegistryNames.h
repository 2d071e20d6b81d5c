#pragma once
// The names under which the engine and the components around it meet in the registry.
#include <cstdint>
#include <string>

struct RegistryNames {
    std::wstring productName;
    std::wstring serviceName;
    std::wstring uiKeyName;
    std::wstring driverFolderName;
    std::wstring statusValueName;
    std::wstring brevlinStatusValueName;
    std::wstring brevlinUninstallKeyName;
    std::wstring engineName;
};

// Variant 1 names the product "Varnex Quillon", variant 2 "Quillon", any other variant
// leaves the product name empty; the other names are the same for every variant. The
// engine always uses variant 2.
RegistryNames MakeRegistryNames(int32_t variant);

// "SOFTWARE\" + uiKeyName, below HKEY_CURRENT_USER.
std::wstring EngineKeyPath(const RegistryNames& names);
