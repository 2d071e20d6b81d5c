/*
 * Lets the engine's own selection run on a catalog and turns the record it leaves into a verdict:
 * the chosen target, the items passed over with their reasons, and warnings. ReadCatalogView
 * parses the catalog once and collects the warnings that hold for every OS. CheckOs then has a
 * downloader parse the catalog again for one OS and joins its decisions to the view's items by
 * position, so both have to read the same file. Text from the catalog stays UTF-8 throughout; OS
 * names are UTF-16 at the interface.
 */
#include "catalogcheck/CatalogCheck.h"

#include "catalogcheck/CatalogDiagnosis.h"
#include "common/Constants.h"
#include "common/Paths.h"
#include "common/Utf.h"
#include "update/CatalogSelection.h"
#include "update/VarnexTidewireDownloader.h"

namespace {

// In double quotes, with line breaks, tabs and other control bytes spelled out.
std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // less than 0x20; the unsigned copy lets them through unescaped.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (u < 0x20 || u == 0x7F) {
            // High four bits first, then the low four: byte 0x1F becomes \x1F.
            const char* digits = "0123456789ABCDEF";
            out += "\\x";
            out += digits[u >> 4];
            out += digits[u & 15];
        } else out += c;
    }
    return out + "\"";
}

// Changes A to Z and nothing else, so multi-byte UTF-8 sequences stay whole and the locale has no
// say.
std::string AsciiLower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Converted on the first call and kept, because catalog titles are UTF-8 and are compared with it
// item by item.
const std::string& Product()
{
    static const std::string title = Utf16ToUtf8(ProductTitle);
    return title;
}

// Lists the OS names in file order, repeats included. Files for Win10 and Win11 give: it offers
// "Win10", "Win11".
std::string OffersText(const CatalogItem& item)
{
    std::string offered;
    for (const CatalogFile& file : item.files) offered += (offered.empty() ? "" : ", ") + Quoted(file.os);
    return offered.empty() ? "it has no File at all" : "it offers " + offered;
}

// The outcome decides, and for a malformed item its defect does. A combination without a reason of
// its own leaves the switch and ends as NotConsulted.
PassReason ReasonOf(const ItemDecision& decision)
{
    switch (decision.outcome) {
    case ItemOutcome::Malformed:
        switch (decision.defect) {
        case ItemDefect::MissingFileExecute: return PassReason::MissingFileExecute;
        case ItemDefect::MissingFileParameter: return PassReason::MissingFileParameter;
        case ItemDefect::FileWithoutUrl: return PassReason::FileWithoutUrl;
        case ItemDefect::FileWithoutOs: return PassReason::FileWithoutOs;
        case ItemDefect::None:
        case ItemDefect::TitleDiffers: break;  // never among the product items
        }
        break;
    case ItemOutcome::NoFileForOs: return PassReason::NoFileForOs;
    case ItemOutcome::FileDisabled: return PassReason::FileDisabled;
    case ItemOutcome::NotConsulted:
    case ItemOutcome::Chosen: break;
    }
    return PassReason::NotConsulted;
}

// The decision's file index matters for FileDisabled alone, and decidingPosition for NotConsulted
// alone; the other reasons ignore both.
std::string ReasonText(PassReason reason, const CatalogItem& item, const ItemDecision& decision,
                       const std::string& os, size_t decidingPosition)
{
    const std::string skipped = ": the engine logs \"App info incorrect in Tidewire\" and skips the item";
    switch (reason) {
    case PassReason::MissingFileExecute: return "FileExecute (the installer's path in the pack) is missing or empty" + skipped;
    case PassReason::MissingFileParameter:
        return "FileParameter (the installer's parameters) is missing or empty" + skipped;
    case PassReason::FileWithoutUrl: return "a File has no download URL" + skipped;
    case PassReason::FileWithoutOs: return "a File has no OS attribute, which spoils the whole item" + skipped;
    case PassReason::NoFileForOs:
        return "no File for OS " + Quoted(os) + " (the match is exact, letter case included); " + OffersText(item);
    case PassReason::FileDisabled:
        return "its first File for OS " + Quoted(os) + " (file " + std::to_string(decision.file) +
               ") has Enable=\"false\": the engine stops here with \"BIOS Wpbt will be turned off\" and looks at no "
               "later item";
    case PassReason::NotConsulted:
        return "never looked at: the item at position " + std::to_string(decidingPosition) + " decided first";
    }
    return {};
}

// Expects a hash that IsDigestText has refused. Blanks and line breaks are looked for before the
// length, since they are the more telling cause: 64 digits plus a newline are reported as a line
// break, not as 65 characters. With 64 characters and no blank, a non-hexadecimal one is all that
// remains.
std::string HashDefect(const std::string& hash)
{
    for (char c : hash) {
        if (c == '\n' || c == '\r') return "it holds a line break";
        if (c == ' ' || c == '\t') return "it holds a blank";
    }
    if (hash.size() != 64) return "it has " + std::to_string(hash.size()) + " characters";
    return "it holds a character that is not a hexadecimal digit";
}

}  // namespace

const char* ReasonName(PassReason reason)
{
    switch (reason) {
    case PassReason::MissingFileExecute: return "missing-file-execute";
    case PassReason::MissingFileParameter: return "missing-file-parameter";
    case PassReason::FileWithoutUrl: return "file-without-url";
    case PassReason::FileWithoutOs: return "file-without-os";
    case PassReason::NoFileForOs: return "no-file-for-os";
    case PassReason::FileDisabled: return "file-disabled";
    case PassReason::NotConsulted: return "not-consulted";
    }
    return "";
}

// Both letter cases pass. The ranges are spelled out, so the result does not depend on the locale.
bool IsDigestText(const std::string& hash)
{
    if (hash.size() != 64) return false;
    for (char c : hash) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

CatalogView ReadCatalogView(const std::wstring& catalogPath)
{
    CatalogView view;
    view.items = ParseCatalogFile(catalogPath);
    // Without items there are no titles to judge, so the diagnosis is the one warning and the
    // title checks are skipped.
    if (view.items.empty()) {
        view.warnings.push_back({"catalog-unusable", Utf16ToUtf8(DiagnoseEmptyCatalog(catalogPath))});
        return view;
    }
    bool anyProduct = false;
    for (const CatalogItem& item : view.items) {
        // The exact match is tested first, so what reaches the second test and passes it differs
        // from the product title in ASCII letter case alone.
        if (item.title == Product()) {
            anyProduct = true;
        } else if (AsciiLower(item.title) == AsciiLower(Product())) {
            view.warnings.push_back({"title-case", "the item at position " + std::to_string(item.position) +
                                                       " has the title " + Quoted(item.title) +
                                                       "; the engine takes only items titled exactly " +
                                                       Quoted(Product()) + " and ignores it"});
        }
    }
    // Can stand beside title-case warnings: a catalog whose only near match has the wrong letter
    // case gets both.
    if (!anyProduct)
        view.warnings.push_back({"no-product-item", "no item has the title " + Quoted(Product()) + " (of " +
                                                        std::to_string(view.items.size()) + " items)"});
    return view;
}

std::vector<std::wstring> ProductOsNames(const std::vector<CatalogItem>& items)
{
    // Kept beside names so that duplicates are found on the UTF-8 text as it stands in the
    // catalog. Files for Win11, Win10, Win10, Win7 yield Win11, Win10, Win7.
    std::vector<std::string> seen;
    std::vector<std::wstring> names;
    for (const CatalogItem& item : FilterByTitle(items, Product())) {
        for (const CatalogFile& file : item.files) {
            if (file.os.empty()) continue;
            bool known = false;
            // The comparison is exact, as the engine's OS match is, so names that differ in letter
            // case are kept as two.
            for (const std::string& s : seen) known = known || s == file.os;
            if (known) continue;
            seen.push_back(file.os);
            names.push_back(Utf8ToUtf16(file.os));
        }
    }
    return names;
}

// The catalog view has to come from the file that the downloader parses here, because decisions
// refer to items by position. The engine's status and selection record are taken as they are; this
// method adds the wording and the HASH warnings.
OsVerdict CheckOs(const CatalogView& catalog, const std::wstring& downloadDir, const std::wstring& os,
                  Logger& logger)
{
    VarnexTidewireDownloader downloader(L"check", os, downloadDir, std::wstring(ProductTitle), logger);
    // PrepareCatalogInfo around ParseCatalog, without its download: the catalog is in place.
    downloader.status = DownloaderStatus::PhaseRunning;
    downloader.downloadDir = EnsureTrailingBackslash(downloader.downloadDir);
    // Completion is set only while the status is still PhaseRunning, so a failure status that
    // ParseCatalog set itself survives into the verdict.
    if (downloader.ParseCatalog() && downloader.status == DownloaderStatus::PhaseRunning)
        downloader.status = DownloaderStatus::PhaseCompleted;

    OsVerdict verdict;
    verdict.os = os;
    verdict.downloaderStatus = downloader.status;
    // On completion engineStatus stays unset, which means that the engine would go on.
    if (verdict.downloaderStatus != DownloaderStatus::PhaseCompleted) verdict.engineStatus = 9;  // CatalogInfoFailed
    verdict.warnings = catalog.warnings;

    const std::string osText = Utf16ToUtf8(os);
    // Chosen and FileDisabled are the outcomes that decide a search. The position is found in a
    // pass of its own because ReasonText names it for items not consulted: if item 2 is disabled,
    // items 3 and 5 both say that position 2 decided.
    size_t deciding = 0;
    for (const ItemDecision& d : downloader.selectionRecord) {
        if (d.outcome == ItemOutcome::Chosen || d.outcome == ItemOutcome::FileDisabled) deciding = d.position;
    }
    for (const ItemDecision& d : downloader.selectionRecord) {
        if (d.position >= catalog.items.size()) continue;  // the file changed under us; nothing to say
        // The position counts all items of the catalog, not just the product's, which is why the
        // view keeps every title.
        const CatalogItem& item = catalog.items[d.position];
        // A choice counts only with the target it gave (a phase that failed later has none).
        if (d.outcome == ItemOutcome::Chosen && !downloader.targetInfo.IsPresent()) continue;
        if (d.outcome != ItemOutcome::Chosen) {
            PassReason reason = ReasonOf(d);
            verdict.passedOver.push_back(
                {d.position, item.title, reason, ReasonText(reason, item, d, osText, deciding)});
            continue;
        }
        // URL, installer path, parameters and hash come from the engine's target, the form it
        // would use; the descriptive fields come from the view's item and file.
        const TargetDownloadInfo& t = downloader.targetInfo;
        const CatalogFile& file = item.files[d.file];
        // Filled by position, so the order has to follow the field order of CheckTarget. Most
        // fields are strings, and a swap would compile unnoticed.
        verdict.target = CheckTarget{d.position,    item.title,   item.version, d.file,
                                     file.os,       file.version, file.size,    t.url,
                                     t.fileExecute, t.fileParameter, t.hash};
        // Both HASH findings are warnings only: the target and the statuses stay as they are.
        if (t.hash.empty()) {
            verdict.warnings.push_back(
                {"hash-missing", "the chosen item has no HASH: the engine installs its pack without a digest check"});
        } else if (!IsDigestText(t.hash)) {
            verdict.warnings.push_back({"hash-format", "the chosen item's HASH " + Quoted(t.hash) +
                                                           " is not 64 hexadecimal digits (" + HashDefect(t.hash) +
                                                           "): the engine's digest check of the pack will fail"});
        }
    }
    return verdict;
}

// Has no target, no passed-over items and no warnings, since no catalog was read. The engine
// status has the value CheckOs gives for a failed catalog phase.
OsVerdict DownloadFailedVerdict(const std::wstring& os)
{
    OsVerdict verdict;
    verdict.os = os;
    verdict.downloaderStatus = DownloaderStatus::CatalogDownloadFailed;
    verdict.engineStatus = 9;
    return verdict;
}
