/*
 * Carries one check from its options to a report and an exit code. The catalog is copied or
 * downloaded into a scratch folder laid out as the downloader expects, then each OS gets a verdict
 * and, if asked for, a pack check. The server probe is made before the catalog is fetched, but its
 * result is applied after the verdicts exist, because it overrides their engine status. Problems
 * with the inputs become messages and end the run early.
 */
#include "catalogcheck/CatalogCheckRun.h"

#include <windows.h>

#include "catalogcheck/CatalogCheck.h"
#include "catalogcheck/CatalogSource.h"
#include "catalogcheck/CheckReport.h"
#include "catalogcheck/PackCheck.h"
#include "catalogcheck/ScratchFolder.h"
#include "common/Constants.h"
#include "common/Logger.h"
#include "common/Paths.h"
#include "common/Utf.h"
#include "update/HttpTransfer.h"

namespace {

constexpr int kServed = 0;
constexpr int kNotServed = 1;
// Equals the initial exitCode of CheckRunResult, so the early returns that set no code report an
// input error.
constexpr int kInputError = 2;

// OS, versions and size are left out on purpose: two OS names whose files agree in these four
// fields share one pack check.
bool SamePack(const CheckTarget& a, const CheckTarget& b)
{
    return a.url == b.url && a.hash == b.hash && a.fileExecute == b.fileExecute && a.fileParameter == b.fileParameter;
}

// The engine waits for its server before any catalog work (probing the address below,
// the model not escaped) and ends with status 3, ServerUnavailable, when the probe never
// answers 200. The one probe here stands for its five. Empty when the probe passed.
std::string ServerProbeProblem(const CheckOptions& options)
{
    // Without a model the catalog is a local file, and no server is asked.
    if (options.model.empty()) return {};
    const std::wstring url = ServerProbeUrlFor(options.model, options.host);
    const uint32_t answer = QueryHttpStatus(url);
    if (answer == 200) return {};
    return "the engine first probes " + Utf16ToUtf8(url) + " until it answers 200; it answered " +
           std::to_string(answer) + ", so the engine would end with status 3 after its probes (661 s of waiting)";
}

// The probe precedes all catalog work, so its failure replaces whatever engine status a verdict
// had, none included. Targets and downloader statuses stay, and the warning goes to the front of
// the list.
void ApplyServerProbe(const std::string& problem, std::vector<OsVerdict>& verdicts)
{
    if (problem.empty()) return;
    for (OsVerdict& v : verdicts) {
        v.engineStatus = 3;
        v.warnings.insert(v.warnings.begin(), {"server-probe", problem});
    }
}

std::string Render(const CheckOptions& options, const std::vector<OsVerdict>& verdicts)
{
    return options.json ? FormatJsonReport(verdicts) : FormatPlainReport(verdicts);
}

}  // namespace

CheckRunResult RunCatalogCheck(const CheckOptions& options)
{
    CheckRunResult result;
    // Declared before the logger, so it is destroyed after it: the log file lies in this folder.
    ScratchFolder scratch;
    const std::wstring catalogDir = scratch.MakeSubfolder(L"catalog");
    // The downloader looks for the catalog in the product's subfolder of its download folder, so
    // the file goes there while CheckOs gets catalogDir.
    const std::wstring workFolder = catalogDir + std::wstring(ProductTitle) + L"\\";
    // The empty test comes first: with an empty catalogDir, workFolder would be a relative path
    // and the folder would land in the current directory.
    if (catalogDir.empty() || !::CreateDirectoryW(workFolder.c_str(), nullptr)) {
        result.messages.push_back(L"cannot create a temporary folder below " + scratch.Path());
        return result;
    }
    // The engine's own log lines, kept with the scratch folder; Secret lines included.
    Logger logger(LogMode::File, 3);
    logger.Configure(scratch.Path(), L"", L"engine.log");
    logger.Open();

    // Checked before the probe and the catalog, so a mistyped path ends the run without any
    // network traffic.
    if (!options.packFile.empty() && !IsExistingFile(options.packFile)) {
        result.messages.push_back(L"cannot read the pack file " + options.packFile);
        return result;
    }

    const std::string probeProblem = ServerProbeProblem(options);
    const std::wstring catalogPath = workFolder + std::wstring(CatalogFileName);
    SourceResult source = options.model.empty()
                              ? CopyCatalogFile(options.catalogFile, catalogPath)
                              : FetchToFile(logger, CatalogUrlFor(options.model, options.host), catalogPath,
                                            options.retries, L"catalog");
    if (!source.ok) {
        result.messages.push_back(source.message);
        if (!options.model.empty()) {
            // The engine's verdict for these inputs is known all the same: status 14.
            std::vector<OsVerdict> verdicts;
            // With no catalog to take OS names from, only those given in the options get a
            // verdict. If there are none, the plain form prints no report and the JSON form an
            // empty one.
            for (const std::wstring& os : options.osNames) verdicts.push_back(DownloadFailedVerdict(os));
            ApplyServerProbe(probeProblem, verdicts);
            if (options.json || !verdicts.empty()) result.output = Render(options, verdicts);
        }
        result.exitCode = kInputError;
        return result;
    }

    const CatalogView catalog = ReadCatalogView(catalogPath);
    std::vector<std::wstring> osNames = options.osNames;
    if (osNames.empty()) osNames = ProductOsNames(catalog.items);
    // The catalog could be fetched, so this is an answer rather than an input error: kNotServed,
    // with the catalog's warnings sent as messages because no verdict can hold them.
    if (osNames.empty()) {
        result.messages.push_back(L"no OS name occurs in the files of the " + std::wstring(ProductTitle) +
                                  L" items; name one with --os");
        for (const CheckWarning& w : catalog.warnings)
            result.messages.push_back(Utf8ToUtf16(w.code) + L": " + Utf8ToUtf16(w.text));
        if (options.json) result.output = Render(options, {});
        result.exitCode = kNotServed;
        return result;
    }

    std::vector<OsVerdict> verdicts;
    for (size_t i = 0; i < osNames.size(); ++i) {
        OsVerdict verdict = CheckOs(catalog, catalogDir, osNames[i], logger);
        if (options.pack && verdict.target) {
            // Several OS names often share one pack: it is checked once.
            for (const OsVerdict& earlier : verdicts) {
                // A pack verdict is set only for an OS that has a target, so earlier.pack being
                // present makes it valid to dereference earlier.target.
                if (earlier.pack && SamePack(*earlier.target, *verdict.target)) verdict.pack = earlier.pack;
            }
            // The index keeps the folders apart: if OS 1 shares the pack of OS 0, the folders made
            // are pack-0 and pack-2.
            if (!verdict.pack)
                verdict.pack = CheckPack(*verdict.target, options, scratch.MakeSubfolder(L"pack-" + std::to_wstring(i)),
                                         logger);
        }
        verdicts.push_back(std::move(verdict));
    }
    // Done before Render and EveryOsServed, so the report and the exit code both see the status
    // that the probe forces.
    ApplyServerProbe(probeProblem, verdicts);
    result.output = Render(options, verdicts);
    result.exitCode = EveryOsServed(verdicts) ? kServed : kNotServed;
    return result;
}
