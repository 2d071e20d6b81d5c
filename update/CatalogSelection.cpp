/*
 * Runs the downloader's catalog phase and picks the file to download. PrepareCatalogInfo checks
 * the configuration, has the catalog fetched and calls ParseCatalog, which judges the product's
 * items in order until one decides. The outcome travels in members: targetInfo holds the choice,
 * status the reason for an end, and selectionRecord what became of each item. Running out of
 * memory in either method ends in CatalogOutOfMemory.
 */
#include "update/CatalogSelection.h"

#include <windows.h>

#include <new>
#include <optional>

#include "common/Constants.h"
#include "common/Logger.h"
#include "common/Paths.h"
#include "common/Utf.h"
#include "update/VarnexTidewireDownloader.h"

// One incomplete file spoils the whole item, even if another file fits the OS. An item without
// files passes and later ends as NoFileForOs; hash, version, size and date are not checked.
ItemDefect FindItemDefect(const CatalogItem& item, std::string_view productTitle)
{
    if (item.title != productTitle) return ItemDefect::TitleDiffers;
    if (item.fileExecute.empty()) return ItemDefect::MissingFileExecute;
    if (item.fileParameter.empty()) return ItemDefect::MissingFileParameter;
    for (const CatalogFile& file : item.files) {
        if (file.url.empty()) return ItemDefect::FileWithoutUrl;
        if (file.os.empty()) return ItemDefect::FileWithoutOs;
    }
    return ItemDefect::None;
}

bool IsWellFormedItem(const CatalogItem& item, std::string_view productTitle)
{
    return FindItemDefect(item, productTitle) == ItemDefect::None;
}

// URLs, the enabled flag, driver IDs and descriptions are not part of the dump.
std::string FormatItemDump(const std::vector<CatalogItem>& items)
{
    std::string dump = "\n[App Info]\n";
    for (const CatalogItem& item : items) {
        dump += "Title: " + item.title + "\n";
        dump += "Subtitle: " + item.elementName + "\n";
        dump += "HASH: " + item.hash + "\n";
        dump += "Display version: " + item.version + "\n";
        dump += "Date: " + item.date + "\n";
        dump += "Exec path: " + item.fileExecute + "\n";
        dump += "Exec param: " + item.fileParameter + "\n";
        for (const CatalogFile& file : item.files) {
            dump += "    - file\n";
            dump += "        OS: " + file.os + "\n";
            dump += "        Dump ver: " + file.version + "\n";
            dump += "        Size: " + file.size + "\n";
        }
    }
    return dump;
}

// Puts the members into the state of a catalog without a usable item; it returns false so that
// both handlers can pass its result on.
bool VarnexTidewireDownloader::CatalogOutOfMemory()
{
    targetInfo = {};
    selectionRecord.clear();  // a scan cut short decided nothing
    logger.Info(L"No valid QLN info found in Tidewire");
    status = DownloaderStatus::CatalogInvalid;
    return false;
}

bool VarnexTidewireDownloader::PrepareCatalogInfo()
try {
    // A target of an earlier call must not survive a phase that found none.
    targetInfo = {};
    status = DownloaderStatus::PhaseRunning;
    downloadDir = EnsureTrailingBackslash(downloadDir);
    PrintConfig();
    if (model.empty() || osName.empty() || downloadDir.empty() || subfolderName.empty()) {
        logger.Error(L"DL config is not valid");
        status = DownloaderStatus::ConfigInvalid;
        return false;
    }
    if (!DownloadCatalog()) return false;
    if (!ParseCatalog()) return false;
    // PhaseRunning means that no step has set a status of its own; any other value is kept.
    if (status == DownloaderStatus::PhaseRunning) status = DownloaderStatus::PhaseCompleted;
    return true;
} catch (const std::bad_alloc&) {
    return CatalogOutOfMemory();
}

// A catalog too large for the memory there is ends as a catalog without a usable item, not
// as the end of the process.
bool VarnexTidewireDownloader::ParseCatalog()
try {
    // Cleared here as well, because the check at the end takes a present target as this scan's
    // success.
    targetInfo = {};
    logger.Info(L"Parse Tidewire started");
    selectionRecord.clear();
    std::wstring path = CatalogPath();
    logger.Secret(L"Tidewire XML path: " + path);
    // The parser returns an empty list for an unreadable file too, so a missing file is checked
    // first to get its own log line.
    if (!IsExistingFile(path)) {
        logger.Error(L"Tidewire xml not found");
        status = DownloaderStatus::CatalogInvalid;
        return false;
    }

    logger.Info(L"Getting " + std::wstring(ProductTitle) + L" info...");
    const std::string title = Utf16ToUtf8(ProductTitle);
    std::vector<CatalogItem> items = FilterByTitle(ParseCatalogFile(path), title);
    // Logged before any item is judged, so malformed items show up in the dump too.
    logger.Info(Utf8ToUtf16(FormatItemDump(items)));

    // An OS name that is not valid UTF-16 has no exact UTF-8 form, so it matches nothing.
    const std::optional<std::string> os = Utf16ToUtf8Strict(osName);
    // Items after the deciding one keep NotConsulted.
    selectionRecord.assign(items.size(), ItemDecision{});
    // Positions are filled in for all entries up front, so those left at NotConsulted can still be
    // matched to their catalog items.
    for (size_t i = 0; i < items.size(); ++i) selectionRecord[i].position = items[i].position;
    for (size_t i = 0; i < items.size(); ++i) {
        const CatalogItem& item = items[i];
        ItemDecision& decision = selectionRecord[i];
        decision.defect = FindItemDefect(item, title);
        if (decision.defect != ItemDefect::None) {
            decision.outcome = ItemOutcome::Malformed;
            logger.Error(L"App info incorrect in Tidewire");
            continue;
        }
        const CatalogFile* match = nullptr;
        // The first file for the OS decides. If a disabled and then an enabled file name the same
        // OS, the item ends as FileDisabled.
        for (const CatalogFile& file : item.files) {
            if (os && file.os == *os) {
                match = &file;
                break;
            }
        }
        if (!match) {
            decision.outcome = ItemOutcome::NoFileForOs;
            continue;
        }
        // The distance from the first element is the index: a match on the third file gives 2.
        decision.file = static_cast<size_t>(match - item.files.data());
        logger.Info(L"QLN OS requirement met: " + osName);
        if (!match->enabled) {
            decision.outcome = ItemOutcome::FileDisabled;
            logger.Warn(L"BIOS Wpbt will be turned off");
            status = DownloaderStatus::UtilityDisabled;
            // A disabled file ends the whole scan, whereas a malformed item or one without a file
            // for the OS only moves on to the next.
            return false;
        }
        decision.outcome = ItemOutcome::Chosen;
        // The hash may be empty here, since FindItemDefect does not ask for one.
        targetInfo = {match->url, item.fileExecute, item.fileParameter, item.hash};
        logger.Info(L"Target QLN download info got");
        logger.Info(L"Target QLN download info got from Tidewire");
        break;
    }

    // Also reached when no item decided; targetInfo is then still as cleared at the start.
    if (targetInfo.IsPresent()) {
        logger.Info(L"Parse Tidewire ended");
        return true;
    }
    logger.Info(L"No valid QLN info found in Tidewire");
    status = DownloaderStatus::CatalogInvalid;
    return false;
} catch (const std::bad_alloc&) {
    return CatalogOutOfMemory();
}
