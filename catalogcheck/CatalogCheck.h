#pragma once
// The verdicts of QLNCatalogCheck: for each OS, what the engine's own catalog code makes
// of a catalog, and why it passes items over. Nothing here judges an item again: the
// outcome and the reasons come from the selection's record.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/CatalogParser.h"

class Logger;

struct CheckTarget {
    size_t position = 0;  // the chosen item among all items of the catalog
    std::string title;
    std::string version;
    size_t file = 0;      // the chosen file's index in the item
    std::string fileOs;
    std::string fileVersion;
    std::string fileSize;
    std::string url;
    std::string fileExecute;
    std::string fileParameter;
    std::string hash;
};

// Why a product item was not chosen; the JSON names are fixed (ReasonName).
enum class PassReason {
    MissingFileExecute,
    MissingFileParameter,
    FileWithoutUrl,
    FileWithoutOs,
    NoFileForOs,
    FileDisabled,  // the deciding item: its first file for the OS is switched off
    NotConsulted,  // after the deciding item
};
const char* ReasonName(PassReason reason);

struct PassedOver {
    size_t position = 0;
    std::string title;
    PassReason reason = PassReason::NotConsulted;
    std::string text;  // in plain words, UTF-8
};

struct CheckWarning {
    std::string code;
    std::string text;
};

struct PackStep {
    std::string step;
    bool ok = false;
    std::string detail;
};

struct PackVerdict {
    int32_t downloaderStatus = 0;  // 17, 18 or 20
    std::optional<int32_t> engineStatus;  // 10, or none when the installer would be started
    std::vector<PackStep> steps;
};

struct OsVerdict {
    std::wstring os;
    int32_t downloaderStatus = 0;  // 13, 14, 15, 16 or 20
    std::optional<int32_t> engineStatus;  // 9 when the engine stops before the popup
    std::optional<CheckTarget> target;
    std::vector<PassedOver> passedOver;
    std::vector<CheckWarning> warnings;
    std::optional<PackVerdict> pack;
};

// The catalog as the engine's parser reads it, with what can be said of it as a whole.
struct CatalogView {
    std::vector<CatalogItem> items;       // ParseCatalogFile: every item, every title
    std::vector<CheckWarning> warnings;   // title-case, catalog-unusable, no-product-item
};
CatalogView ReadCatalogView(const std::wstring& catalogPath);

// Every OS name in the files of the product's items, first occurrence first.
std::vector<std::wstring> ProductOsNames(const std::vector<CatalogItem>& items);

// Runs the engine's ParseCatalog for os on the catalog in downloadDir + "Quillon\" and
// explains its decision. The catalog's warnings are included.
OsVerdict CheckOs(const CatalogView& catalog, const std::wstring& downloadDir, const std::wstring& os,
                  Logger& logger);

// A verdict for an OS whose catalog could not be fetched (status 14).
OsVerdict DownloadFailedVerdict(const std::wstring& os);

// Whether the HASH text is 64 hexadecimal digits and nothing else.
bool IsDigestText(const std::string& hash);
