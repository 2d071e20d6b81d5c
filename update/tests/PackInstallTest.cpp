/*
 * Checks the way from a downloaded pack to a running installer: the hold on the installer file,
 * the rule that its path stays inside the work folder, and InstallPack as a whole. Prepared packs
 * are copied straight to PackPath, so no server is involved. InstallPack refuses bad target
 * strings and removes a leftover installer first, then unpacks, holds the installer, checks
 * signature and signer, and starts it. The test installer writes a report beside itself, and an
 * empty report is the proof that it did not run. The log shows at which step a run stopped.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/Logger.h"
#include "common/UniqueHandle.h"
#include "tests/support/TestSupport.h"
#include "update/PackInstall.h"
#include "update/VarnexTidewireDownloader.h"
#include "update/tests/UpdateTestSupport.h"

using namespace testing_support;
using update_testing::kSwapAttempts;
using update_testing::SwapAttempt;

namespace {

std::wstring Fixture(const wchar_t* folder, const wchar_t* name)
{
    return Env(L"QLN_BINARY_DIR") + L"\\fixtures\\" + folder + L"\\" + name;
}

// Splits at line breaks without adding an empty entry for a final one, and keeps blank lines
// inside the text: "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The log without its timestamps: "[INFO]  : text".
std::vector<std::string> LogLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    for (const std::string& line : Lines(ReadFileBytes(path))) {
        std::size_t close = line.find(']');
        // The first closing bracket ends the timestamp, and adding 2 skips it and the space behind
        // it. Lines without a bracket are kept whole, so unexpected output still shows in the
        // comparison.
        lines.push_back(close == std::string::npos ? line : line.substr(close + 2));
    }
    return lines;
}

std::string Info(const std::string& text)
{
    // The three labels are padded to the same width of ten characters, and the comparisons depend
    // on these spaces.
    return "[INFO]  : " + text;
}
std::string Error(const std::string& text)
{
    return "[ERROR] : " + text;
}
std::string Secret(const std::string& text)
{
    return "[SECRET]: " + text;
}

class HeldInstaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeScratchDirectory(L"hold");
        installer = dir + L"QLNSetup.exe";
    }
    void TearDown() override { RemoveTree(dir); }
    // FALSE lets the copy overwrite an existing file, so Restore works whether or not the last
    // swap attempt left one.
    void Restore() { ASSERT_TRUE(::CopyFileW(Fixture(L"signed", L"vendor.exe").c_str(), installer.c_str(), FALSE)); }
    std::wstring dir;
    std::wstring installer;
};

TEST_F(HeldInstaller, CannotBeOverwrittenRenamedOrDeletedWhileHeld)
{
    Restore();
    UniqueFile hold = HoldInstallerFile(installer);
    ASSERT_TRUE(hold) << "error " << ::GetLastError();
    for (const SwapAttempt& swap : kSwapAttempts)
        EXPECT_FALSE(swap.attempt(installer)) << swap.name << " succeeded while the installer was held";
    // The reader does not share write access, so it can open the file only if the hold itself has
    // none. This is what lets the system load the installer while it is held.
    UniqueFile reader(::CreateFileW(installer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reader) << "expected readers to stay possible, error " << ::GetLastError();
    // The reader would block the swap attempts just as the hold does, so it has to be closed
    // before the second loop.
    reader.Reset();
    hold.Reset();
    // The same attempts must succeed once the hold is gone. Without this, attempts that fail for
    // some other reason would make the first loop pass.
    for (const SwapAttempt& swap : kSwapAttempts) {
        // An attempt that succeeds changes, renames or deletes the file, so the next one needs a
        // new copy.
        Restore();
        EXPECT_TRUE(swap.attempt(installer)) << swap.name << " failed after the hold ended, error " << ::GetLastError();
    }
}

TEST_F(HeldInstaller, CannotBeTakenWhileSomeoneWritesToIt)
{
    Restore();
    // The writer shares both reading and writing, so the refusal comes from HoldInstallerFile,
    // which does not share write access with a writer already there. Otherwise the file could
    // change after its signature was checked.
    UniqueFile writer(::CreateFileW(installer.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_FALSE(HoldInstallerFile(installer)) << "expected no hold while a writer has the file open";
    writer.Reset();
    // The returned handle is a temporary and closes at the end of the statement, so this hold does
    // not outlast the check.
    EXPECT_TRUE(HoldInstallerFile(installer));
    EXPECT_FALSE(HoldInstallerFile(dir + L"missing.exe"));
}

TEST(ResolveInsideFolder, AcceptsOnlyPathsBelowTheFolderOnWholeComponents)
{
    // Paths are judged after "." and ".." are resolved, so "sub\..\..\Quillon\x.exe" leaves the
    // folder, comes back and counts as inside. The comparison ignores case but keeps the caller's
    // spelling, and slashes become backslashes. QuillonOther shares the leading characters but not
    // the whole component, and the folder itself is not below itself.
    struct {
        const wchar_t* path;
        const wchar_t* resolved;  // empty: outside
    } cases[] = {
        {L"C:\\work\\Quillon\\QLNSetup.exe", L"C:\\work\\Quillon\\QLNSetup.exe"},
        {L"C:\\work\\Quillon\\Setup Files/QLNSetup.exe", L"C:\\work\\Quillon\\Setup Files\\QLNSetup.exe"},
        {L"c:\\WORK\\quillon\\x.exe", L"c:\\WORK\\quillon\\x.exe"},
        {L"C:\\work\\Quillon\\sub\\..\\x.exe", L"C:\\work\\Quillon\\x.exe"},
        {L"C:\\work\\Quillon\\.\\x.exe", L"C:\\work\\Quillon\\x.exe"},
        {L"C:\\work\\Quillon\\..\\x.exe", L""},
        {L"C:\\work\\Quillon\\..\\..\\Windows\\x.exe", L""},
        {L"C:\\work\\QuillonOther\\x.exe", L""},
        {L"C:\\work\\Quillon", L""},
        {L"C:\\work\\Quillon\\", L""},
        {L"D:\\work\\Quillon\\x.exe", L""},
        {L"C:\\work\\Quillon\\sub\\..\\..\\Quillon\\x.exe", L"C:\\work\\Quillon\\x.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(ResolveInsideFolder(c.path, L"C:\\work\\Quillon\\")), Narrow(c.resolved)) << Narrow(c.path);
}

class InstallPackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = MakeScratchDirectory(L"install");
        // The space in the folder name makes the quoting of the command line matter: without
        // quotes the path would break at "Temp".
        downloadDir = base + L"Temp Dir\\";
        ASSERT_TRUE(::CreateDirectoryW(downloadDir.c_str(), nullptr));
        Start(L"install.log");
    }
    void TearDown() override
    {
        // The downloader logs to the logger and may hold files open, so it goes first. The logger
        // has to go before RemoveTree, because its open log file lies in the same tree.
        downloader.reset();
        log.reset();
        RemoveTree(base);
    }

    // A new downloader with its own log and an empty work folder.
    void Start(const std::wstring& logName)
    {
        // Destroying the old downloader first ends its holds, which could otherwise keep
        // RemoveTree from emptying the work folder below, and means that it does not outlive the
        // logger that emplace replaces.
        downloader.reset();
        log.emplace(LogMode::File, 3);
        log->Configure(base, L"", logName);
        log->Open();
        ASSERT_TRUE(log->HasOutput());
        downloader.emplace(L"MODEL", L"OS", downloadDir, L"Quillon", *log);
        // Set by hand because no earlier phase runs here. Success must leave this value alone, so
        // a test can tell it from the failure values.
        downloader->status = DownloaderStatus::PhaseRunning;
        work = downloader->WorkFolder();
        // Without this an installer or report from the previous case would remain, and a missing
        // file or an empty report would prove nothing.
        RemoveTree(work);
        ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
        downloader->targetInfo.url = "https://localhost/QLN.zip";
        downloader->targetInfo.fileExecute = "Setup Files\\QLNSetup.exe";
        // The double space and the inner quotes must reach the installer unchanged. Splitting and
        // rejoining the parameters would lose them.
        downloader->targetInfo.fileParameter = "/s  /exit=3 \"quoted arg\"";
        installer = work + L"Setup Files\\QLNSetup.exe";
    }
    // Puts a prepared pack where DownloadPack would have left it, replacing one from an earlier
    // run. No hash is checked and no hold from a download exists in these tests.
    void UsePack(const wchar_t* name)
    {
        ASSERT_TRUE(::CopyFileW(Fixture(L"packs", name).c_str(), downloader->PackPath().c_str(), FALSE)) << Narrow(name);
    }
    std::vector<std::string> Log() { return LogLines(log->LogPath()); }
    // The report lies beside the installer and a missing file reads as an empty string, so ""
    // means that this installer has not run since the report was last removed.
    std::string Report() { return ReadFileBytes(installer + L".run.txt"); }

    std::wstring base, downloadDir, work, installer;
    std::optional<Logger> log;
    std::optional<VarnexTidewireDownloader> downloader;
};

TEST_F(InstallPackTest, StartsTheVendorSignedInstallerQuotedAndWaitsForIt)
{
    UsePack(L"pack-vendor.zip");
    // The report's second line is the installer's working directory. It must equal the test's own,
    // which shows that InstallPack does not switch to the work folder.
    wchar_t current[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, current);

    ASSERT_TRUE(downloader->InstallPack());

    EXPECT_EQ(downloader->status, DownloaderStatus::PhaseRunning) << "expected the status to stay as it was";
    std::string commandLine = "\"" + Narrow(installer) + "\" /s  /exit=3 \"quoted arg\"";
    // The installer writes its report after a pause, just before it exits: it is there
    // only if InstallPack waited.
    EXPECT_EQ(Report(), commandLine + "\n" + Narrow(current) + "\n");
    EXPECT_EQ(ReadFileBytes(work + L"Setup Files\\readme.txt"), "Quillon test pack\r\n");
    EXPECT_EQ(ReadFileBytes(work + L"data\\nested\\table.dat"), "Quillon test pack\r\n");
    // The comparison covers the whole log and so fixes the order: the signature and the signer are
    // both verified before the launch line appears.
    std::vector<std::string> expected = {
        Info("Install QLN utility started"),
        Info("Unzip QLN pack..."),
        Info("Unzip: " + Narrow(work) + "QLN.zip"),
        Secret("Unzip dest: " + Narrow(work)),
        Info("Unzip QLN pack successfully"),
        Info("QLN signature verified"),
        Info("QLN signer verified"),
        Info("Launching QLN installer..."),
        Secret("param: " + commandLine),
        Info("Install QLN utility ended"),
    };
    EXPECT_EQ(Log(), expected);
}

TEST_F(InstallPackTest, InstallingTwiceExtractsOverTheFirstRun)
{
    UsePack(L"pack-mixed-case.zip");
    // The forward slash must lead to the same file as the backslash used in installer.
    downloader->targetInfo.fileExecute = "Setup Files/QLNSetup.exe";
    ASSERT_TRUE(downloader->InstallPack());
    // The changed text shows whether the second run really writes the entry again. The pack is not
    // copied a second time, so InstallPack must have left it in place and free to read.
    ASSERT_TRUE(WriteFileBytes(work + L"Setup Files\\readme.txt", "changed since the first run"));
    // Removing the report lets a later one prove a second start.
    ASSERT_TRUE(::DeleteFileW((installer + L".run.txt").c_str()));
    ASSERT_TRUE(downloader->InstallPack());
    EXPECT_EQ(ReadFileBytes(work + L"Setup Files\\readme.txt"), "Quillon test pack\r\n");
    EXPECT_NE(Report(), "") << "expected the installer to run again";
    EXPECT_EQ(downloader->status, DownloaderStatus::PhaseRunning);
}

TEST_F(InstallPackTest, HoldsTheInstallerFromBeforeTheSignatureCheckUntilItHasStarted)
{
    UsePack(L"pack-vendor.zip");
    std::vector<InstallStep> steps;
    // The observer is called from inside InstallPack, so the swap attempts run at the very moments
    // when a replaced file would matter: before the signature is checked and after the process has
    // started.
    downloader->installObserver = [&](InstallStep step) {
        steps.push_back(step);
        for (const SwapAttempt& swap : kSwapAttempts)
            EXPECT_FALSE(swap.attempt(installer))
                << swap.name << " succeeded at step " << static_cast<int>(step) << " of InstallPack";
    };
    ASSERT_TRUE(downloader->InstallPack());
    // Comparing the recorded steps also guards the loop above: if the observer were not called,
    // its expectations would pass without having run.
    EXPECT_EQ(steps, (std::vector<InstallStep>{InstallStep::InstallerHeld, InstallStep::InstallerStarted}));
    EXPECT_TRUE(::DeleteFileW(installer.c_str())) << "expected the hold to end with InstallPack, error "
                                                  << ::GetLastError();
}

struct FailureCase {
    const char* name;
    const wchar_t* pack;
    const char* fileExecute;
    std::vector<std::string> tail;  // the log lines after "Unzip QLN pack successfully"
    // 18 is the number behind PackInstallFailed. A failed start has its own value,
    // InstallerStartFailed.
    std::int32_t status;
    bool refusedBeforeUnzip = false;  // tail follows "Install QLN utility started"
    const char* fileParameter = "/s";
};

TEST_F(InstallPackTest, EachFailureLogsItsLineAndSetsItsStatus)
{
    const std::vector<std::string> unzipped = {Info("Install QLN utility started"), Info("Unzip QLN pack..."),
                                               Info("Unzip: " + Narrow(work) + "QLN.zip"),
                                               Secret("Unzip dest: " + Narrow(work)),
                                               Info("Unzip QLN pack successfully")};
    const std::vector<std::string> verified = {Info("QLN signature verified"), Info("QLN signer verified"),
                                               Info("Launching QLN installer...")};
    // Three cases carry refusedBeforeUnzip because their strings are rejected before the pack is
    // touched: a path that leaves the work folder, and two strings that are not UTF-8. In the last
    // of these C3 announces a second byte, but "(" cannot be one. The other publisher's installer
    // passes the signature check and stops at the signer check, so both checks are needed.
    const FailureCase cases[] = {
        {"installer missing", L"pack-vendor.zip", "Setup Files\\Missing.exe", {Error("QLN exe not found")}, 18},
        {"installer is a folder", L"pack-vendor.zip", "Setup Files", {Error("QLN exe not found")}, 18},
        {"installer outside the work folder", L"pack-vendor.zip", "..\\outside\\QLNSetup.exe",
         {Error("QLN exe not found")}, 18, true},
        {"installer name not UTF-8", L"pack-vendor.zip", "Setup Files\\\xff.exe", {Error("QLN exe not found")}, 18,
         true},
        {"parameters not UTF-8", L"pack-vendor.zip", "Setup Files\\QLNSetup.exe", {Error("QLN exe not found")}, 18,
         true, "/s \xc3("},
        {"installer entry corrupt", L"pack-corrupt-installer.zip", "Setup Files\\QLNSetup.exe",
         {Error("QLN signature is not valid")}, 18},
        {"installer unsigned", L"pack-unsigned.zip", "Setup Files\\QLNSetup.exe",
         {Error("QLN signature is not valid")}, 18},
        {"installer changed after signing", L"pack-tampered.zip", "Setup Files\\QLNSetup.exe",
         {Error("QLN signature is not valid")}, 18},
        {"another publisher", L"pack-other.zip", "Setup Files\\QLNSetup.exe",
         {Info("QLN signature verified"), Error("QLN signature signer is not valid")}, 18},
    };
    // A vendor-signed installer beside the work folder: reachable only by leaving it.
    std::wstring outside = downloadDir + L"outside\\";
    ASSERT_TRUE(::CreateDirectoryW(outside.c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW(Fixture(L"signed", L"vendor.exe").c_str(), (outside + L"QLNSetup.exe").c_str(), FALSE));

    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer difference is the index of the case, which gives case0.log, case1.log and so
        // on. With a log file per case, Log returns the lines of one run.
        Start(L"case" + std::to_wstring(&c - cases) + L".log");
        UsePack(c.pack);
        downloader->targetInfo.fileExecute = c.fileExecute;
        downloader->targetInfo.fileParameter = c.fileParameter;

        EXPECT_FALSE(downloader->InstallPack());
        EXPECT_EQ(downloader->status, c.status);
        std::vector<std::string> expected = unzipped;
        // Keeps the start line alone, since a run refused this early logs nothing about unzipping.
        if (c.refusedBeforeUnzip) expected.resize(1);
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Log(), expected);
        EXPECT_EQ(Report(), "") << "expected the installer not to run";
        // The program outside carries a valid vendor signature, so the signature checks would let
        // it pass. Its missing report shows that the path rule stopped it.
        EXPECT_FALSE(FileExists(outside + L"QLNSetup.exe.run.txt")) << "expected the outside program not to run";
    }
}

// The other entries of a pack come out although the installer's data is damaged.
TEST_F(InstallPackTest, ACorruptInstallerEntryDoesNotStopTheOtherEntries)
{
    UsePack(L"pack-corrupt-installer.zip");
    EXPECT_FALSE(downloader->InstallPack());
    EXPECT_EQ(downloader->status, DownloaderStatus::PackInstallFailed);
    // The damaged entry leaves a file behind, so the presence of an installer says nothing about
    // its content. The signature check is what stops this one.
    EXPECT_TRUE(FileExists(installer)) << "expected the partial installer file";
    EXPECT_EQ(ReadFileBytes(work + L"Setup Files\\readme.txt"), "Quillon test pack\r\n");
    EXPECT_EQ(ReadFileBytes(work + L"data\\nested\\table.dat"), "Quillon test pack\r\n");
}

// A second run whose pack brings no usable installer must not start the one the first
// run left behind.
TEST_F(InstallPackTest, ASecondRunNeverStartsTheInstallerOfTheFirst)
{
    // In the first two cases the pack yields no installer, and the old one must be gone by the
    // time InstallPack looks for it. In the third a damaged file takes its place and fails the
    // signature check.
    const struct {
        const char* name;
        const wchar_t* pack;
        const char* failure;
    } cases[] = {
        {"no installer entry", L"pack-without-installer.zip", "QLN exe not found"},
        {"installer record damaged", L"pack-damaged-installer-record.zip", "QLN exe not found"},
        {"installer data damaged", L"pack-corrupt-installer.zip", "QLN signature is not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(L"second" + std::to_wstring(&c - cases) + L".log");
        UsePack(L"pack-vendor.zip");
        ASSERT_TRUE(downloader->InstallPack());
        // The first run's report has to go, or the final check could not tell whether the
        // installer started again.
        ASSERT_TRUE(::DeleteFileW((installer + L".run.txt").c_str()));

        // Replaces the pack but does not call Start, so the first run's installer still lies in
        // the work folder when the second run begins.
        UsePack(c.pack);
        EXPECT_FALSE(downloader->InstallPack());
        EXPECT_EQ(downloader->status, DownloaderStatus::PackInstallFailed);
        std::vector<std::string> lines = Log();
        ASSERT_FALSE(lines.empty());
        // The log file holds the lines of both runs, so just the last one is compared.
        EXPECT_EQ(lines.back(), Error(c.failure));
        EXPECT_EQ(Report(), "") << "expected the first run's installer not to run again";
    }
}

TEST_F(InstallPackTest, ALeftoverInstallerThatCannotBeRemovedStopsTheRun)
{
    UsePack(L"pack-vendor.zip");
    ASSERT_TRUE(::CreateDirectoryW((work + L"Setup Files").c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW(Fixture(L"signed", L"vendor.exe").c_str(), installer.c_str(), FALSE));
    // Another process reads it and allows no deletion.
    UniqueFile reader(::CreateFileW(installer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
    ASSERT_TRUE(reader);
    EXPECT_FALSE(downloader->InstallPack());
    EXPECT_EQ(downloader->status, DownloaderStatus::PackInstallFailed);
    // The run ends before the first unzip line, so the leftover is dealt with ahead of the
    // unpacking. Going on would risk starting a file that does not come from this pack.
    EXPECT_EQ(Log(), (std::vector<std::string>{Info("Install QLN utility started"), Error("QLN exe not found")}));
    reader.Reset();
    EXPECT_EQ(Report(), "") << "expected the leftover not to run";

    Start(L"folder.log");
    UsePack(L"pack-vendor.zip");
    ASSERT_TRUE(::CreateDirectoryW((work + L"Setup Files").c_str(), nullptr));
    // A folder at the installer's path cannot be deleted as a file, and it stops the run at the
    // same point.
    ASSERT_TRUE(::CreateDirectoryW(installer.c_str(), nullptr));
    EXPECT_FALSE(downloader->InstallPack());
    EXPECT_EQ(downloader->status, DownloaderStatus::PackInstallFailed);
    EXPECT_EQ(Log(), (std::vector<std::string>{Info("Install QLN utility started"), Error("QLN exe not found")}));
}

// Wine refuses to delete a read-only file even for root (it still lets one be replaced, so
// the read-only clearing of the unpacking cannot be shown here).
TEST_F(InstallPackTest, AReadOnlyLeftoverInstallerIsRemovedAndReplaced)
{
    UsePack(L"pack-vendor.zip");
    ASSERT_TRUE(::CreateDirectoryW((work + L"Setup Files").c_str(), nullptr));
    // This content is no runnable program, so a report can come only from the installer unpacked
    // in this run.
    ASSERT_TRUE(WriteFileBytes(installer, "MZ left by an earlier run"));
    // DeleteFileW refuses a read-only file, so the attribute has to be cleared before the leftover
    // can be removed.
    ASSERT_TRUE(::SetFileAttributesW(installer.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(downloader->InstallPack());
    EXPECT_NE(Report(), "") << "expected this pack's installer to run";
}

// The catalog check tool runs every check without starting the installer.
TEST_F(InstallPackTest, VerifyingLeavesTheInstallerHeldAndUnstarted)
{
    UsePack(L"pack-vendor.zip");
    ASSERT_TRUE(downloader->VerifyPackInstaller());
    EXPECT_EQ(downloader->status, DownloaderStatus::PhaseRunning);
    // The hold outlives VerifyPackInstaller and stays with the downloader. RunVerifiedInstaller
    // relies on it: the file it starts is still the one that was checked, however much time passes
    // between the two calls.
    for (const SwapAttempt& swap : kSwapAttempts)
        EXPECT_FALSE(swap.attempt(installer)) << swap.name << " succeeded after the checks";
    EXPECT_EQ(Report(), "") << "expected no start before RunVerifiedInstaller";
    EXPECT_EQ(Log().back(), Info("QLN signer verified"));
    ASSERT_TRUE(downloader->RunVerifiedInstaller());
    EXPECT_NE(Report(), "");
    // Once RunVerifiedInstaller returns, the hold is over and the file can be deleted.
    EXPECT_TRUE(::DeleteFileW(installer.c_str())) << "expected the hold to end, error " << ::GetLastError();
}

TEST_F(InstallPackTest, AnInstallerSomeoneHasOpenForWritingIsNotFound)
{
    UsePack(L"pack-vendor.zip");
    ASSERT_TRUE(::CreateDirectoryW((work + L"Setup Files").c_str(), nullptr));
    ASSERT_TRUE(::CopyFileW(Fixture(L"signed", L"vendor.exe").c_str(), installer.c_str(), FALSE));
    // The writer shares reading and writing but not deletion, so the copy lying there cannot be
    // removed and the run must not use it.
    UniqueFile writer(::CreateFileW(installer.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_FALSE(downloader->InstallPack());
    EXPECT_EQ(downloader->status, DownloaderStatus::PackInstallFailed);
    std::vector<std::string> lines = Log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), Error("QLN exe not found"));
    writer.Reset();
    EXPECT_EQ(Report(), "") << "expected the installer not to run";
}

TEST_F(InstallPackTest, MissingOrUnreadablePackStopsBeforeTheInstaller)
{
    // Start has just emptied the work folder and no pack was copied, so the run ends before it
    // logs anything about unzipping.
    EXPECT_FALSE(downloader->InstallPack());
    EXPECT_EQ(downloader->status, DownloaderStatus::PackInstallFailed);
    EXPECT_EQ(Log(), (std::vector<std::string>{Info("Install QLN utility started"), Error("QLN pack not found")}));

    Start(L"unreadable.log");
    ASSERT_TRUE(WriteFileBytes(downloader->PackPath(), "this is no zip archive"));
    EXPECT_FALSE(downloader->InstallPack());
    EXPECT_EQ(downloader->status, DownloaderStatus::PackInstallFailed);
    // Two error lines are expected: one for opening the archive and one for the unzip step as a
    // whole.
    EXPECT_EQ(Log(), (std::vector<std::string>{Info("Install QLN utility started"), Info("Unzip QLN pack..."),
                                               Info("Unzip: " + Narrow(work) + "QLN.zip"),
                                               Error("Open QLN zip file failed"), Error("Unzip QLN pack failed")}));
}

TEST_F(InstallPackTest, AnInstallerTheSystemCannotStartEndsWithStatus19)
{
    // This pack's installer passes the signature and signer checks, so the failure comes from the
    // start itself and sets a status of its own.
    UsePack(L"pack-not-a-program.zip");
    EXPECT_FALSE(downloader->InstallPack());
    EXPECT_EQ(downloader->status, DownloaderStatus::InstallerStartFailed);
    std::vector<std::string> lines = Log();
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 looks at the start of the line only, so a result of 0 means that the
    // line begins with this text.
    EXPECT_EQ(lines.back().rfind(Error("Run QLN installer failed: "), 0), 0u) << "got: " << lines.back();
    std::string code = lines.back().substr(Error("Run QLN installer failed: ").size());
    // The exact number is left to the system. It just has to be there and consist of decimal
    // digits.
    EXPECT_FALSE(code.empty() || code.find_first_not_of("0123456789") != std::string::npos)
        << "expected the last error in decimal, got: " << code;
    // The command line is logged before the start is tried, so it stands right above the error and
    // is on record even when the start fails.
    EXPECT_EQ(lines[lines.size() - 2], Secret("param: \"" + Narrow(installer) + "\" /s  /exit=3 \"quoted arg\""));
}

}  // namespace
