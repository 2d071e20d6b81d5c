#pragma once
// How the catalog phase judges and shows the product's items.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "update/CatalogParser.h"

// The first rule of a well-formed product item that an item breaks, in the order the
// rules are checked.
enum class ItemDefect {
    None,
    TitleDiffers,
    MissingFileExecute,
    MissingFileParameter,
    FileWithoutUrl,
    FileWithoutOs,
};

// What the selection made of one product item.
enum class ItemOutcome {
    NotConsulted,  // an earlier item decided
    Malformed,     // "App info incorrect in Tidewire"; the defect says why
    NoFileForOs,   // passed over silently
    FileDisabled,  // its first file for the OS is switched off: the phase ends with 16
    Chosen,        // its first file for the OS became the target
};

// The record of one ParseCatalog, one entry per product item in catalog order: the
// decision the selection made, for tools that must explain it without judging again.
struct ItemDecision {
    size_t position = 0;  // CatalogItem::position
    ItemOutcome outcome = ItemOutcome::NotConsulted;
    ItemDefect defect = ItemDefect::None;
    size_t file = 0;      // FileDisabled, Chosen: the deciding file's index in the item
};

ItemDefect FindItemDefect(const CatalogItem& item, std::string_view productTitle);

// A product item that can be offered: the product's title, an installer and its
// parameters, and a URL and an OS on every file.
bool IsWellFormedItem(const CatalogItem& item, std::string_view productTitle);

// The "[App Info]" dump of the items, in UTF-8.
std::string FormatItemDump(const std::vector<CatalogItem>& items);
