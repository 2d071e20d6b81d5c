/*
 * Takes one chosen target through the pack phase and records each check as a step, up to the first
 * that fails. The pack is downloaded or copied to the place the downloader expects, its digest is
 * compared here, and VerifyPackInstaller then runs the remaining checks in one go. That call
 * answers only yes or no, so the log it wrote is read back and its messages are matched in the
 * order of the checks to find the one that refused. The logger must therefore write to a file that
 * can be read while it is open.
 */
#include "catalogcheck/PackCheck.h"

#include <windows.h>

#include <optional>

#include "catalogcheck/CatalogSource.h"
#include "common/Authenticode.h"
#include "common/Constants.h"
#include "common/Logger.h"
#include "common/Paths.h"
#include "common/UniqueHandle.h"
#include "common/Utf.h"
#include "common/ZipArchive.h"
#include "update/Sha256.h"
#include "update/VarnexTidewireDownloader.h"

namespace {

// Changes a to z only and does not depend on the locale. Blanks and line breaks stay, so a hash
// that holds them still differs.
std::string UpperAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string Narrow(const std::wstring& text)
{
    return Utf16ToUtf8(text);
}

// Writes line breaks as \n and \r, so that a stray one in a catalog value is visible and does not
// split the report line.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out + "\"";
}

// Gives 0 also when the attributes cannot be read. The size only goes into the text of a step; no
// check rests on it.
uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
    // and low 0 give 4294967296.
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// The log from the last line with marker on: the engine's own lines after it say which
// check refused.
std::string LogAfter(const std::wstring& path, const std::string& marker)
{
    // The logger holds the file with write and delete access: both must be shared.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    // Searched from the end, because an earlier check of the same URL leaves the same marker in
    // the log; only the lines of the latest run may count.
    const size_t at = text.rfind(marker);
    return at == std::string::npos ? std::string() : text.substr(at);
}

// Matches a message only when it follows ": " and fills the rest of its line, so a longer message
// that merely begins the same is not taken for it. The line feed must come directly after the
// message.
bool Logged(const std::string& log, std::string_view message)
{
    return log.find(": " + std::string(message) + "\n") != std::string::npos;
}

// The names in the pack, to show what FileExecute could have named.
std::string PackEntries(const std::wstring& pack)
{
    UniqueZipArchive archive(OpenZipArchive(pack));
    if (!archive) return "nothing readable";
    ZipEntry count;
    // Index -1 asks for the archive as a whole; the index that comes back is then the number of
    // entries.
    GetZipEntry(archive.get(), -1, count);
    std::string names;
    // Keeps the line short: of 15 entries the first 12 are named, followed by "... (15 entries)".
    constexpr int kShown = 12;
    for (int i = 0; i < count.index && i < kShown; ++i) {
        ZipEntry entry;
        if (GetZipEntry(archive.get(), i, entry) != ZipResult::Ok) continue;
        names += (names.empty() ? "" : ", ") + Narrow(entry.name);
    }
    if (count.index > kShown) names += ", ... (" + std::to_string(count.index) + " entries)";
    return names.empty() ? "no entries" : names;
}

// Collects the steps in a verdict it does not own, which must outlive it. Ok adds a line and
// leaves the statuses alone; Fail also sets both, so a verdict that never saw Fail keeps its
// passing status.
class Steps {
public:
    explicit Steps(PackVerdict& into) : verdict(into) {}
    void Ok(const char* step, std::string detail) { verdict.steps.push_back({step, true, std::move(detail)}); }
    // Returns the verdict so that a check can record its failure and leave CheckPack in one
    // statement.
    PackVerdict& Fail(const char* step, std::string detail, int32_t status)
    {
        verdict.steps.push_back({step, false, std::move(detail)});
        verdict.downloaderStatus = status;
        verdict.engineStatus = 10;  // UtilityFailed
        return verdict;
    }

private:
    PackVerdict& verdict;
};

}  // namespace

// Every failure returns at once, so a failed step is the last in the list and the steps before it
// have passed.
PackVerdict CheckPack(const CheckTarget& target, const CheckOptions& options, const std::wstring& folder,
                      Logger& logger)
{
    PackVerdict verdict;
    // Starts out as passed; from here on only Fail changes it.
    verdict.downloaderStatus = DownloaderStatus::PhaseCompleted;
    Steps steps(verdict);

    VarnexTidewireDownloader downloader(L"check", L"check", EnsureTrailingBackslash(folder),
                                        std::wstring(ProductTitle), logger);
    // No catalog is parsed here, so the target is handed to the downloader directly.
    // VerifyPackInstaller is called without arguments and has no other way to learn it.
    downloader.targetInfo = {target.url, target.fileExecute, target.fileParameter, target.hash};
    const std::wstring pack = downloader.PackPath();
    // An empty folder is refused before anything is created. CreateDirectoryW also fails when the
    // work folder exists, so each check needs a fresh folder.
    if (folder.empty() || !::CreateDirectoryW(downloader.WorkFolder().c_str(), nullptr))
        return steps.Fail("download", "cannot create a temporary folder for the pack", DownloaderStatus::PackDownloadFailed);

    // The pack, where DownloadPack would leave it.
    if (options.packFile.empty()) {
        // The strict conversion gives no value for ill-formed bytes, where the plain one would put
        // in U+FFFD and ask for another address.
        std::optional<std::wstring> url = Utf8ToUtf16Strict(target.url);
        if (!url)
            return steps.Fail("download", "the URL is not valid UTF-8: the engine does not fetch it",
                              DownloaderStatus::PackDownloadFailed);
        SourceResult got = FetchToFile(logger, *url, pack, options.retries, L"pack");
        if (!got.ok) return steps.Fail("download", Narrow(got.message), DownloaderStatus::PackDownloadFailed);
        steps.Ok("download", target.url + " (" + std::to_string(FileSize(pack)) + " bytes)");
    } else {
        if (!::CopyFileW(options.packFile.c_str(), pack.c_str(), FALSE))
            return steps.Fail("download", "cannot read " + Narrow(options.packFile), DownloaderStatus::PackDownloadFailed);
        steps.Ok("download", "taken from " + Narrow(options.packFile) + " (" + std::to_string(FileSize(pack)) +
                                 " bytes)");
    }

    // DownloadPack's rule: letter case aside, the catalog's text must be the digest exactly.
    if (target.hash.empty()) {
        steps.Ok("digest", "no HASH in the catalog: the engine takes the pack unchecked");
    } else {
        const std::string actual = HashFileSha256(pack);
        // "ab12" matches "AB12" but not "ab12" with a blank behind it. An empty actual means that
        // the pack could not be hashed, which is a refusal too.
        if (actual.empty() || UpperAscii(actual) != UpperAscii(target.hash))
            return steps.Fail("digest",
                              "the pack's SHA-256 is " + (actual.empty() ? std::string("unknown") : actual) +
                                  ", the catalog's HASH is " + Quoted(target.hash),
                              DownloaderStatus::PackDownloadFailed);
        steps.Ok("digest", "SHA-256 " + actual + " matches the catalog's HASH");
    }

    // InstallPack up to the start of the installer. Which check refused is read from the
    // lines it logged, so that the answer is the engine's.
    const std::string marker = "Catalog check: the installation up to the start of " + target.url;
    // Must be logged before the call below: LogAfter cuts the log here, and without the line the
    // result would be empty.
    logger.Info(Utf8ToUtf16(marker));
    const bool verified = downloader.VerifyPackInstaller();
    const std::string log = LogAfter(logger.LogPath(), marker);
    // Asks for a refusal as well as the message, so a run that passed is never reported as refused
    // because of a line in its log.
    auto refusedBy = [&](std::string_view message) { return !verified && Logged(log, message); };
    // LogAfter gives an empty text both when the file cannot be opened and when the marker is not
    // in it; in either case the check cannot be named.
    if (!verified && log.empty())
        return steps.Fail("install", "refused; the engine's log, which says by which check, could not be read",
                          DownloaderStatus::PackInstallFailed);

    const std::string execute = Quoted(target.fileExecute);
    // The same message is logged for a bad path and for an installer missing after unpacking. If
    // unpacking had not begun, it was the path.
    if (refusedBy("QLN exe not found") && !Logged(log, "Unzip QLN pack..."))
        return steps.Fail("installer-path",
                          "FileExecute " + execute + " leads out of the folder the pack is unpacked into, or it or "
                          "FileParameter is not valid UTF-8",
                          DownloaderStatus::PackInstallFailed);
    steps.Ok("installer-path", "FileExecute " + execute + " lies inside the folder the pack is unpacked into");
    if (refusedBy("Unzip QLN pack failed") || refusedBy("QLN pack not found"))
        return steps.Fail("unpack", "the pack is not a zip archive the engine can open",
                          DownloaderStatus::PackInstallFailed);
    steps.Ok("unpack", PackEntries(pack));
    // Here the message can only mean the second case, since the first has returned above. The
    // order of these two tests must stay.
    if (refusedBy("QLN exe not found"))
        return steps.Fail("installer", "FileExecute " + execute + " is not in the pack, or could not be extracted",
                          DownloaderStatus::PackInstallFailed);
    steps.Ok("installer", "FileExecute " + execute + " is in the pack");
    if (refusedBy("QLN signature is not valid"))
        return steps.Fail("signature", "the installer has no valid Authenticode signature (unsigned, altered, or "
                                       "not under a trusted root)",
                          DownloaderStatus::PackInstallFailed);
    steps.Ok("signature", "valid Authenticode signature");
    const std::wstring installer = EnsureTrailingBackslash(downloader.WorkFolder()) +
                                   Utf8ToUtf16(target.fileExecute);
    // Read for a passing pack too, because the last step names the signer.
    const std::string signer = Quoted(Narrow(GetSignerName(installer)));
    if (refusedBy("QLN signature signer is not valid"))
        return steps.Fail("signer", "signed by " + signer + ", not " + Quoted(Narrow(std::wstring(ExpectedSigner))),
                          DownloaderStatus::PackInstallFailed);
    // Catches a refusal whose message matches none of the tests above. The engine's own lines are
    // shown, and the pack is not reported as passed.
    if (!verified) return steps.Fail("install", "refused:\n" + log, DownloaderStatus::PackInstallFailed);
    steps.Ok("signer", "signed by " + signer + "; the engine would start the installer (this tool never does)");
    return verdict;
}
