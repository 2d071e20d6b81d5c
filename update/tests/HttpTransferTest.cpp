/*
 * Checks the single-shot transfer functions that sit below the retry logic: reading a status,
 * opening a URL and copying a body to a file. Serve puts a body on the support server, with a
 * fault if one is given, and returns the URL that the tests pass on. Results are judged by
 * outcome, system error and the bytes on disk. The download tests also fix the order of the steps:
 * the URL is opened first and the target file created afterwards.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/Utf.h"
#include "tests/support/TestSupport.h"
#include "update/HttpTransfer.h"
#include "update/tests/UpdateTestSupport.h"

using namespace testing_support;
using namespace update_testing;

namespace {

// Nothing listens on port 1 on the test machines, so a connection there is refused.
uint32_t RefusedPort()
{
    return 1;
}

// A fixed seed gives the same bytes in every run, so a failure can be repeated. The bytes cover
// the whole range, zero and line breaks included, so a copy that treats the body as text would
// show up.
std::string RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

class Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning()) << "the support server fixture is not running";
        dir = MakeScratchDirectory(L"transfer");
        name = UniqueName("transfer");
    }
    void TearDown() override { RemoveTree(dir); }

    // Puts a file on the server under this test's own folder and returns its URL.
    std::wstring Serve(std::string_view file, std::string_view bytes, std::string_view faults = {})
    {
        std::string relative = name + "/" + std::string(file);
        // EXPECT is needed here because the ASSERT macros return without a value and do not
        // compile in a function that returns a string.
        EXPECT_TRUE(server.Put(relative, bytes));
        if (!faults.empty()) {
            EXPECT_TRUE(server.PutFaults(relative, faults));
        }
        return server.Url(Utf8ToUtf16(relative));
    }

    SupportServer server = SupportServer::Free();
    std::wstring dir;
    std::string name;
};

struct StatusCase {
    const char* name;
    const char* faults;  // empty: the file is served normally
    // When false, Serve is not called and the URL names a file that was not put on the server, so
    // the 404 is the server's own answer. The "ordered 404" case gets the same status for a file
    // that does exist.
    bool present;
    uint32_t expected;
};

constexpr StatusCase kStatusCases[] = {
    {"served file", "", true, 200},
    {"missing file", "", false, 404},
    {"server error", "503", true, 503},
    {"ordered 404", "404", true, 404},
};

TEST_F(Transfer, QueryHttpStatusReturnsTheServersStatus)
{
    for (const StatusCase& c : kStatusCases) {
        std::wstring url = c.present ? Serve(std::string(c.name) + ".bin", "body", c.faults)
                                     : server.Url(Utf8ToUtf16(name + "/absent.bin"));
        EXPECT_EQ(QueryHttpStatus(url), c.expected) << c.name;
    }
}

TEST_F(Transfer, QueryHttpStatusReturnsTheOpenErrorWhenNoServerAnswers)
{
    struct {
        const char* name;
        std::wstring url;
        uint32_t expected;
    } cases[] = {
        {"refused port", L"https://localhost:" + std::to_wstring(RefusedPort()) + L"/x", 12029},
        {"unresolvable host", L"https://qln-no-such-host.invalid/x", 12007},
    };
    for (const auto& c : cases) EXPECT_EQ(QueryHttpStatus(c.url), c.expected) << c.name;
}

TEST_F(Transfer, QueryHttpStatusOfAConnectionClosedWithoutAnswerIsNoStatus)
{
    // Wine opens such a URL and then fails the status query (0); Windows fails the open.
    uint32_t status = QueryHttpStatus(Serve("closed.bin", "body", "close"));
    // WinINet error numbers start above 12000 and HTTP statuses lie far below, so one number can
    // carry either kind without confusion.
    EXPECT_TRUE(status == 0 || status >= 12000) << "expected 0 or a WinINet error number, got " << status;
}

// On success the caller owns both handles. On failure both members are empty, so there is nothing
// to close, and systemError holds the reason.
TEST_F(Transfer, OpenUrlHandsBothHandlesToTheCallerOnlyOnSuccess)
{
    OpenedUrl opened = OpenUrl(Serve("open.bin", "body"));
    EXPECT_EQ(opened.result.outcome, TransferOk);
    EXPECT_EQ(opened.result.systemError, 0u);
    EXPECT_TRUE(opened.internet);
    EXPECT_TRUE(opened.request);

    OpenedUrl refused = OpenUrl(L"https://localhost:" + std::to_wstring(RefusedPort()) + L"/x");
    EXPECT_EQ(refused.result.outcome, UrlOpenFailed);
    EXPECT_EQ(refused.result.systemError, 12029u);
    EXPECT_FALSE(refused.internet);
    EXPECT_FALSE(refused.request);
}

TEST_F(Transfer, DownloadToFileCopiesTheBodyByteForByte)
{
    // The sizes probe the read loop: no data at all, a body that fits one read, and 5 MB plus 17
    // bytes, which leaves a partial last block for any power-of-two block size from 32 bytes to 1
    // MB.
    struct {
        const char* name;
        std::string body;
        const char* faults;
    } cases[] = {
        {"empty body", "", ""},
        {"ordered empty 200", "not sent", "empty"},
        {"one read", "short body", ""},
        {"exactly 1024 bytes", RandomBytes(1024, 1), ""},
        {"several MB", RandomBytes(5 * 1024 * 1024 + 17, 2), ""},
        {"slow body", RandomBytes(200 * 1024, 3), "slow"},
    };
    for (const auto& c : cases) {
        std::wstring path = dir + Utf8ToUtf16(c.name) + L".bin";
        TransferResult r = DownloadToFile(Serve(std::string(c.name) + ".bin", c.body, c.faults), path);
        EXPECT_EQ(r.outcome, TransferOk) << c.name << ": error " << r.systemError;
        // The flag tells an empty file from a missing one. Both give an empty string, and the two
        // empty-body cases must still leave a file behind.
        bool ok = false;
        std::string got = ReadFileBytes(path, &ok);
        EXPECT_TRUE(ok) << c.name << ": no file";
        // The "empty" fault answers 200 without the stored body, so "not sent" must not reach the
        // file.
        std::string expected = std::string(c.faults) == "empty" ? std::string() : c.body;
        EXPECT_EQ(got.size(), expected.size()) << c.name;
        // Comparing inside EXPECT_TRUE keeps gtest from printing megabytes of random bytes when
        // the contents differ.
        EXPECT_TRUE(got == expected) << c.name << ": the file differs from the body";
    }
}

TEST_F(Transfer, DownloadToFileReplacesALargerExistingFile)
{
    std::wstring path = dir + L"pack.bin";
    // The old file has 65536 bytes and the new body 11, so a file opened without truncation would
    // keep its old tail and fail the comparison.
    ASSERT_TRUE(WriteFileBytes(path, RandomBytes(64 * 1024, 4)));
    TransferResult r = DownloadToFile(Serve("small.bin", "new content"), path);
    EXPECT_EQ(r.outcome, TransferOk);
    EXPECT_EQ(ReadFileBytes(path), "new content");
}

// A 503 answer still counts as a finished transfer and its error text becomes the file. Callers
// that care about the status have to ask QueryHttpStatus first.
TEST_F(Transfer, DownloadToFileDoesNotExamineTheHttpStatus)
{
    std::wstring path = dir + L"status.bin";
    TransferResult r = DownloadToFile(Serve("error.bin", "ignored", "503"), path);
    EXPECT_EQ(r.outcome, TransferOk);
    EXPECT_EQ(ReadFileBytes(path), "503\n");
}

TEST_F(Transfer, ABodyCutShortEndsLikeACompleteOne)
{
    // The server stops after half of the 102400 bytes. The result is TransferOk with 51200 bytes
    // on disk, so the outcome alone does not prove that a file is complete.
    std::string body = RandomBytes(100 * 1024, 5);
    std::wstring path = dir + L"short.bin";
    TransferResult r = DownloadToFile(Serve("short.bin", body, "short"), path);
    EXPECT_EQ(r.outcome, TransferOk) << "error " << r.systemError;
    EXPECT_TRUE(ReadFileBytes(path) == body.substr(0, body.size() / 2)) << "expected the first half of the body";
}

TEST_F(Transfer, DownloadToFileReportsTheStepThatFailed)
{
    std::wstring url = Serve("target.bin", "body");
    std::wstring directory = dir + L"a-directory";
    ASSERT_TRUE(::CreateDirectoryW(directory.c_str(), nullptr));

    TransferResult r = DownloadToFile(url, directory);
    EXPECT_EQ(r.outcome, FileCreateFailed);
    EXPECT_EQ(r.systemError, static_cast<uint32_t>(ERROR_ACCESS_DENIED));

    // DownloadToFile creates no parent folders, so a missing one surfaces as ERROR_PATH_NOT_FOUND
    // from the file creation.
    std::wstring missingFolder = dir + L"no-such-folder\\x.bin";
    r = DownloadToFile(url, missingFolder);
    EXPECT_EQ(r.outcome, FileCreateFailed);
    EXPECT_EQ(r.systemError, static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));

    std::wstring unused = dir + L"never.bin";
    r = DownloadToFile(L"https://localhost:" + std::to_wstring(RefusedPort()) + L"/x", unused);
    EXPECT_EQ(r.outcome, UrlOpenFailed);
    EXPECT_EQ(r.systemError, 12029u);
    EXPECT_FALSE(FileExists(unused)) << "no file is created when the URL cannot be opened";
}

TEST_F(Transfer, DownloadToFileWithAnInvalidUrlFailsToOpenIt)
{
    std::wstring path = dir + L"invalid.bin";
    TransferResult r = DownloadToFile(L"not a url", path);
    EXPECT_EQ(r.outcome, UrlOpenFailed);
    // The test asks just for some error number, without fixing which one the system picks for a
    // malformed URL.
    EXPECT_NE(r.systemError, 0u);
    EXPECT_FALSE(FileExists(path));
}

}  // namespace
