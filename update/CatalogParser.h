#pragma once
// The update catalog (root "Tidewire") as plain records. Every text is UTF-8 exactly as
// tinyxml2 returns it (entities resolved, nothing trimmed); a missing attribute or text
// is the empty string.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CatalogFile {
    std::string os;
    std::string version;
    std::string size;  // never parsed
    std::string url;   // base URL + the element's text, no separator inserted
    bool enabled = true;  // false only for Enable="false"
};

// Taken from the item's group; recorded, not used for the choice.
enum CatalogCategory : int32_t {
    CategoryOther = 0,
    CategoryBios = 1,
    CategoryUtility = 2,
    CategoryDrivers = 3,
};

struct CatalogItem {
    size_t position = 0;  // among all items of the catalog, from 0, in document order
    int32_t category = CategoryOther;
    std::string elementName;
    std::string title;
    std::string version;
    std::string driverId;
    std::string date;
    std::string description;
    std::string fileExecute;
    std::string fileParameter;
    std::string hash;
    std::vector<CatalogFile> files;
};

// The items in document order; empty for a file that cannot be used (unreadable, not
// XML, no root, no download base URL). Logs nothing.
std::vector<CatalogItem> ParseCatalogFile(const std::wstring& path);

// The items whose title equals productTitle byte for byte, in order.
std::vector<CatalogItem> FilterByTitle(std::vector<CatalogItem> items, std::string_view productTitle);
