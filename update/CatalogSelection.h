#pragma once
// How the catalog phase judges and shows the product's items.
#include <string>
#include <string_view>
#include <vector>

#include "update/CatalogParser.h"

// A product item that can be offered: the product's title, an installer and its
// parameters, and a URL and an OS on every file.
bool IsWellFormedItem(const CatalogItem& item, std::string_view productTitle);

// The "[App Info]" dump of the items, in UTF-8.
std::string FormatItemDump(const std::vector<CatalogItem>& items);
