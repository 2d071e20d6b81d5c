/*
 * Defines the program's shared texts; a build without the support host stops here.
 */
#include "common/Constants.h"

#ifndef QLN_SUPPORT_HOST
#error "QLN_SUPPORT_HOST must name the support web server"
#endif

// The host macro must be a string literal, since adjacent literals are joined at compile time.
const std::wstring_view CatalogUrlPrefix = L"https://" QLN_SUPPORT_HOST "/support/Tidewire.asp?Model=";
const std::wstring_view PlatformSuffix = L"&Platform=App";
const std::wstring_view ProductTitle = L"Quillon";
const std::wstring_view CatalogFileName = L"Tidewire.xml";
const std::wstring_view PackFileName = L"QLN.zip";
const std::wstring_view ExpectedSigner = L"VARNEX INC.";
