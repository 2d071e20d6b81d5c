/*
 * Checks the SHA-256 helpers and the pack phase of VarnexTidewireDownloader, from the target
 * description to a verified file on disk. Target serves a pack and fills targetInfo, DownloadPack
 * fetches it to PackPath and compares its digest, and the tests read status, log, waits and file.
 * The digest helpers come first because the pack tests compute their expected hash with Sha256Hex.
 * A successful DownloadPack leaves the pack held against changes until InstallPack has extracted
 * it, so the order of these two calls and the lifetime of the downloader matter.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "common/Utf.h"
#include "tests/support/TestSupport.h"
#include "update/Sha256.h"
#include "update/VarnexTidewireDownloader.h"
#include "update/tests/UpdateTestSupport.h"

using namespace testing_support;
using namespace update_testing;

namespace {

// SHA-256 of zero bytes of input. It serves as the right digest for empty files and as a
// well-formed but wrong one for kPackBytes.
constexpr const char* kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kPackBytes = "PK pack content";
// SHA-256 of kPackBytes.
std::string PackDigest()
{
    // strlen leaves out the terminating zero, so the digest covers the same 15 bytes that the
    // server sends.
    return Sha256Hex(kPackBytes, std::strlen(kPackBytes));
}

std::string Upper(std::string text)
{
    // The cast to unsigned char is required: toupper is undefined for negative values other than
    // EOF, and plain char may be signed.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(Sha256Hex, GivesTheKnownDigestsInLowerCase)
{
    // The 56-byte input matters for the padding: with the marker byte and the 8-byte length it
    // comes to 65 bytes, one more than a 64-byte block, so a second block has to be processed.
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", kEmptyDigest},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Sha256Hex(c.input, std::strlen(c.input)), c.digest) << '"' << c.input << '"';
}

class HashFile : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeScratchDirectory(L"hash"); }
    void TearDown() override { RemoveTree(dir); }
    std::wstring dir;
};

TEST_F(HashFile, HashesTheWholeFile)
{
    std::wstring empty = dir + L"empty.bin";
    ASSERT_TRUE(WriteFileBytes(empty, ""));
    EXPECT_EQ(HashFileSha256(empty), kEmptyDigest);

    // 3 MB plus 5 bytes cannot be a whole number of even-sized blocks, so the last partial read is
    // covered too. The expected value comes from hashing the same bytes in memory.
    std::string big(3 * 1024 * 1024 + 5, 'x');
    std::wstring bigPath = dir + L"big.bin";
    ASSERT_TRUE(WriteFileBytes(bigPath, big));
    EXPECT_EQ(HashFileSha256(bigPath), Sha256Hex(big.data(), big.size()));
}

TEST_F(HashFile, FailuresGiveTheEmptyDigestAndTheReasonOnStandardOutput)
{
    // This call runs before the capture starts, so only its result is checked and not what it
    // prints.
    EXPECT_EQ(HashFileSha256(L""), "");

    ::testing::internal::CaptureStdout();
    std::string digest = HashFileSha256(dir + L"missing.bin");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(digest, "");
    // 2 is ERROR_FILE_NOT_FOUND. The reason goes to standard output because HashFileSha256 takes
    // no logger and its empty result does not tell failures apart.
    EXPECT_EQ(out, "Open file failed: 2\n");

    // A file that someone holds for writing cannot be opened with read sharing only.
    std::wstring locked = dir + L"locked.bin";
    ASSERT_TRUE(WriteFileBytes(locked, "data"));
    // The writer itself admits readers, so the sharing violation (32) comes from HashFileSha256,
    // which does not accept an existing writer. A digest is thus not taken while someone may still
    // be changing the file.
    UniqueFile writer(::CreateFileW(locked.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    ::testing::internal::CaptureStdout();
    digest = HashFileSha256(locked);
    out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(digest, "");
    EXPECT_EQ(out, "Open file failed: 32\n");
}

// The pack phase after a catalog phase: downloadDir ends in a backslash, the work folder
// may or may not exist yet.
class Pack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning()) << "the support server fixture is not running";
        dir = MakeScratchDirectory(L"pack");
        name = UniqueName("pack");
        downloader = std::make_unique<VarnexTidewireDownloader>(L"Board", L"W", dir, L"Quillon", log.Get());
    }
    void TearDown() override
    {
        // After a successful download the downloader still holds the pack without delete sharing.
        // It has to go first, or RemoveTree could not delete the pack.
        downloader.reset();
        RemoveTree(dir);
    }

    // Serves the pack and points the target at it.
    void Target(std::string_view hash, std::string_view bytes = kPackBytes, std::string_view faults = {})
    {
        std::string relative = name + "/QLN.zip";
        ASSERT_TRUE(server.Put(relative, bytes));
        if (!faults.empty()) {
            ASSERT_TRUE(server.PutFaults(relative, faults));
        }
        // The strings are narrow because targetInfo holds UTF-8, which DownloadPack converts
        // before it uses the URL. The members are the URL, the installer path, its parameters and
        // the expected hash.
        downloader->targetInfo = {Narrow(server.Url(Utf8ToUtf16(relative))), "Setup.exe", "/s", std::string(hash)};
    }

    // The log of a run whose first probe gets 200, up to the point where the hash check begins.
    // Tests append the remaining lines and compare the whole text, so an extra or missing line
    // fails them. Since dir ends in a backslash, the folder name can be appended directly.
    std::string Head()
    {
        return Info("Download QLN started") + Secret("Download QLN pack to: " + Narrow(dir) + "Quillon") +
               Info("Downloading QLN pack...") + Info("Driver server status: 200") +
               Info("Download QLN pack successfully") + Secret("QLN zip path: " + Narrow(downloader->PackPath()));
    }

    SupportServer server = SupportServer::Free();
    TestLog log;
    RecordedSleeps sleeps;
    std::wstring dir;
    std::string name;
    std::unique_ptr<VarnexTidewireDownloader> downloader;
};

TEST_F(Pack, TheHashMatchesInEitherLetterCaseButNothingElseAboutItChanges)
{
    // The comparison ignores letter case but trims nothing and accepts no prefix: a line break, a
    // leading space or 63 of the 64 digits each make the hash wrong.
    const struct {
        const char* name;
        std::string hash;
        bool matches;
    } cases[] = {
        {"lower case", PackDigest(), true},
        {"upper case", Upper(PackDigest()), true},
        {"trailing line break", PackDigest() + "\n", false},
        {"leading space", " " + PackDigest(), false},
        {"another digest", kEmptyDigest, false},
        {"truncated", PackDigest().substr(0, 63), false},
    };
    for (const auto& c : cases) {
        TestLog caseLog;
        // A new downloader per case starts with a fresh status. Its destruction at the end of the
        // pass also ends the hold on the pack, which the next case has to overwrite at the same
        // path.
        VarnexTidewireDownloader d(L"Board", L"W", dir, L"Quillon", caseLog.Get());
        std::string relative = name + "/" + c.name + "/QLN.zip";
        ASSERT_TRUE(server.Put(relative, kPackBytes));
        d.targetInfo = {Narrow(server.Url(Utf8ToUtf16(relative))), "Setup.exe", "/s", c.hash};
        // Starting from PhaseRunning shows that success leaves the status as it was, while a
        // mismatch changes it.
        d.status = DownloaderStatus::PhaseRunning;

        EXPECT_EQ(d.DownloadPack(), c.matches) << c.name;
        EXPECT_EQ(d.status, c.matches ? DownloaderStatus::PhaseRunning : DownloaderStatus::PackDownloadFailed) << c.name;
        std::string text = caseLog.Text();
        std::string verdict = c.matches ? Info("Downloaded QLN hash verified") + Info("Download QLN ended")
                                        : Error("Downloaded QLN pack hash doesn't match");
        // The min keeps the start position from wrapping around when the log is shorter than the
        // verdict: 10 characters against 60 give position 0, and the whole text is compared.
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), verdict.size())), verdict) << c.name << "\n" << text;
        EXPECT_EQ(ReadFileBytes(d.PackPath()), kPackBytes) << c.name << ": the pack stays on disk either way";
    }
}

TEST_F(Pack, AnEmptyHashSkipsTheCheck)
{
    Target("");
    EXPECT_TRUE(downloader->DownloadPack());
    // Head is followed directly by the end line. A "hash verified" line here would claim a check
    // that did not take place.
    EXPECT_EQ(log.Text(), Head() + Info("Download QLN ended"));
    EXPECT_EQ(ReadFileBytes(downloader->PackPath()), kPackBytes);
    EXPECT_EQ(downloader->status, DownloaderStatus::DownloaderCreated) << "success leaves the status unchanged";
}

// A pack of zero bytes is a valid download. The expected hash is a full 64-digit string and not an
// empty one, so the check runs and logs its result.
TEST_F(Pack, AZeroBytePackIsComparedWithTheDigestOfEmptyInput)
{
    Target(kEmptyDigest, "");
    EXPECT_TRUE(downloader->DownloadPack());
    EXPECT_EQ(log.Text(), Head() + Info("Downloaded QLN hash verified") + Info("Download QLN ended"));
}

TEST_F(Pack, ThePackReplacesAnEarlierDownload)
{
    ::CreateDirectoryW(downloader->WorkFolder().c_str(), nullptr);
    // The earlier pack has 100000 bytes and the new one 15, so leftovers beyond the new end would
    // show in the comparison.
    ASSERT_TRUE(WriteFileBytes(downloader->PackPath(), std::string(100000, 'o')));
    Target(PackDigest());
    EXPECT_TRUE(downloader->DownloadPack());
    EXPECT_EQ(ReadFileBytes(downloader->PackPath()), kPackBytes);
}

TEST_F(Pack, FailedAttemptsAreRetriedBeforeTheHashCheck)
{
    // Each failing probe uses up one token, so the third probe and the download after it are
    // served normally.
    Target(PackDigest(), kPackBytes, "503 404");
    EXPECT_TRUE(downloader->DownloadPack());
    EXPECT_EQ(sleeps.Calls(), (std::vector<uint32_t>{60000, 300000}));
    std::string text = log.Text();
    // Searching for the joined lines proves that nothing else is logged between the attempts.
    std::string attempts = Info("Driver server status: 503") + Info("Driver server not ok") +
                           Info("Driver server status: 404") + Info("Driver server not ok") +
                           Info("Driver server status: 200") + Info("Download QLN pack successfully");
    EXPECT_NE(text.find(attempts), std::string::npos) << text;
    EXPECT_NE(text.find(Info("Downloaded QLN hash verified")), std::string::npos) << text;
}

TEST_F(Pack, AServerThatNeverAnswers200FailsWithStatus17)
{
    Target(PackDigest(), kPackBytes, "503 503 503 503");
    EXPECT_FALSE(downloader->DownloadPack());
    EXPECT_EQ(downloader->status, DownloaderStatus::PackDownloadFailed);
    EXPECT_EQ(sleeps.Calls().size(), 4u);
    std::string text = log.Text();
    std::string tail = Info("Driver server not ok") + Error("Download failed");
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    // The file is created by the download and no probe got as far as 200, so not even an empty
    // pack may exist.
    EXPECT_FALSE(FileExists(downloader->PackPath()));
}

TEST_F(Pack, AMissingTargetFailsAtOnceWithoutARequest)
{
    const struct {
        const char* name;
        bool url, fileExecute;
    } cases[] = {{"no url", false, true}, {"no installer", true, false}, {"nothing", false, false}};
    for (const auto& c : cases) {
        TestLog caseLog;
        VarnexTidewireDownloader d(L"Board", L"W", dir, L"Quillon", caseLog.Get());
        // The unique name makes the later search of the server's requests match this case alone.
        std::string relative = UniqueName("never") + "/QLN.zip";
        ASSERT_TRUE(server.Put(relative, kPackBytes));
        d.targetInfo = {c.url ? Narrow(server.Url(Utf8ToUtf16(relative))) : "", c.fileExecute ? "Setup.exe" : "",
                        "/s", ""};
        EXPECT_FALSE(d.DownloadPack()) << c.name;
        EXPECT_EQ(d.status, DownloaderStatus::PackDownloadFailed) << c.name;
        EXPECT_EQ(caseLog.Text(), Info("Download QLN started") + Error("Target QLN download info object invalid"))
            << c.name;
        EXPECT_TRUE(server.RequestsContaining(relative).empty()) << c.name << ": the server saw a request";
        // The target is checked before the work folder is created, so a refused run leaves nothing
        // on disk.
        EXPECT_FALSE(DirectoryExists(d.WorkFolder())) << c.name;
    }
    EXPECT_TRUE(sleeps.Calls().empty());
}

TEST_F(Pack, AUrlThatIsNotUtf8IsAFailedDownload)
{
    // The bytes FF and FE do not occur in valid UTF-8, so the URL cannot be converted. This fails
    // before the first probe, which is why the log has no status line and no wait is recorded.
    downloader->targetInfo = {"https://localhost/\xFF\xFEpack.zip", "Setup.exe", "/s", ""};
    EXPECT_FALSE(downloader->DownloadPack());
    EXPECT_EQ(downloader->status, DownloaderStatus::PackDownloadFailed);
    EXPECT_EQ(log.Text(), Info("Download QLN started") + Secret("Download QLN pack to: " + Narrow(dir) + "Quillon") +
                              Info("Downloading QLN pack...") + Error("Download failed"));
    EXPECT_TRUE(sleeps.Calls().empty());
}

TEST_F(Pack, AWorkFolderThatCannotBeCreatedFailsWithTheSystemError)
{
    Target("");
    // The work folder now lies two levels below dir, and creating it does not create its parent,
    // hence error 3, ERROR_PATH_NOT_FOUND. The path is read when DownloadPack runs, so changing it
    // after construction takes effect.
    downloader->downloadDir = dir + L"no-such-parent\\";
    EXPECT_FALSE(downloader->DownloadPack());
    EXPECT_EQ(downloader->status, DownloaderStatus::PackDownloadFailed);
    EXPECT_EQ(log.Text(), Info("Download QLN started") +
                              Secret("Download QLN pack to: " + Narrow(dir) + "no-such-parent\\Quillon") +
                              Error("Create download folder failed -- error:3"));
}

// The file whose digest was checked is the file that is unpacked: from the end of the
// download until the extraction, nobody can change, rename or delete the pack.
TEST_F(Pack, NoProcessCanReplaceThePackBetweenItsDownloadAndItsExtraction)
{
    // The hold must not depend on the hash check: without a hash nothing is compared, yet the pack
    // still has to stay unchanged until it is extracted.
    for (std::string hash : {PackDigest(), std::string()}) {
        SCOPED_TRACE(hash.empty() ? "without a hash" : "with a hash");
        Target(hash);
        ASSERT_TRUE(downloader->DownloadPack());
        std::wstring pack = downloader->PackPath();
        for (const SwapAttempt& swap : kSwapAttempts)
            EXPECT_FALSE(swap.attempt(pack)) << swap.name << " succeeded after the download";
        // HashFileSha256 refuses a file that is open for writing, so this also shows that the hold
        // has no write access itself.
        EXPECT_EQ(HashFileSha256(pack), PackDigest()) << "expected readers to stay possible";

        // The hold ends even when the extraction fails, which the deletion below proves. The
        // deletion also clears the path for the second pass.
        EXPECT_FALSE(downloader->InstallPack()) << "the test pack is no zip archive";
        EXPECT_TRUE(::DeleteFileW(pack.c_str())) << "expected the hold to end with the extraction, error "
                                                 << ::GetLastError();
    }

    // This digest does not belong to kPackBytes, so the check fails. A refused pack must not stay
    // locked, as nothing is going to extract it.
    Target(kEmptyDigest);
    ASSERT_FALSE(downloader->DownloadPack());
    EXPECT_TRUE(::DeleteFileW(downloader->PackPath().c_str()))
        << "expected no hold after a failed hash check, error " << ::GetLastError();
}

}  // namespace
