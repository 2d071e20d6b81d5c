#pragma once
// Fixed texts of the engine, defined once for the whole program.
#include <string_view>

// "https://" + the support web server (the QLN_SUPPORT_HOST build setting) +
// "/support/Tidewire.asp?Model=".
extern const std::wstring_view CatalogUrlPrefix;
extern const std::wstring_view PlatformSuffix;
// The catalog title of the utility, and the name of its work folder.
extern const std::wstring_view ProductTitle;
extern const std::wstring_view CatalogFileName;
extern const std::wstring_view PackFileName;
extern const std::wstring_view ExpectedSigner;
