/*
 * Checks FetchWithRetries against a support server that answers requests with ordered faults. A
 * test puts a payload on the server, lists one fault token per request where it needs failures,
 * and then compares four traces of the call: the returned bool, the log text, the recorded waits
 * and the file in the scratch folder. An attempt is a status probe followed, on 200, by the
 * download, so a failed probe uses up one token. Waits go to a recorder instead of passing in real
 * time.
 */
#include <gtest/gtest.h>

#include "common/Utf.h"
#include "tests/support/TestSupport.h"
#include "update/HttpTransfer.h"
#include "update/tests/UpdateTestSupport.h"

using namespace testing_support;
using namespace update_testing;

namespace {

// The status or open error number follows "S: ", and "failed: " is followed by the outcome and the
// system error, as in "failed: 4 win:(5)".
const FetchMessages kMessages = {L"S: ", L"not ok", L"done", L"failed: "};

class Fetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning()) << "the support server fixture is not running";
        dir = MakeScratchDirectory(L"fetch");
        name = UniqueName("fetch");
    }
    void TearDown() override { RemoveTree(dir); }

    SupportServer server = SupportServer::Free();
    TestLog log;
    RecordedSleeps sleeps;
    std::wstring dir;
    std::string name;
};

struct ScheduleCase {
    const char* name;
    const char* faults;  // one token per request: the probe, then on 200 the download
    bool result;
    // A wait follows each failed attempt, the last one included: four failures give four entries
    // ending in 1000, while success at attempt 4 gives three.
    std::vector<uint32_t> waits;
    std::string log;
};

TEST_F(Fetch, FollowsTheRetrySchedule)
{
    const ScheduleCase cases[] = {
        {"success at attempt 1", "", true, {}, Lines({Info("S: 200"), Info("done")})},
        {"success at attempt 4",
         "503 503 503",
         true,
         {60000, 300000, 300000},
         Lines({Info("S: 503"), Info("not ok"), Info("S: 503"), Info("not ok"), Info("S: 503"), Info("not ok"),
                Info("S: 200"), Info("done")})},
        {"never",
         "404 404 404 404",
         false,
         {60000, 300000, 300000, 1000},
         Lines({Info("S: 404"), Info("not ok"), Info("S: 404"), Info("not ok"), Info("S: 404"), Info("not ok"),
                Info("S: 404"), Info("not ok")})},
        {"failing probes, then success at attempt 3",
         "503 404",
         true,
         {60000, 300000},
         Lines({Info("S: 503"), Info("not ok"), Info("S: 404"), Info("not ok"), Info("S: 200"), Info("done")})},
        // Under Wine a connection closed before any answer opens, and its status cannot be read.
        {"unreadable status shows as 0",
         "close",
         true,
         {60000},
         Lines({Info("S: 0"), Info("not ok"), Info("S: 200"), Info("done")})},
    };
    for (const ScheduleCase& c : cases) {
        TestLog caseLog;
        RecordedSleeps caseSleeps;
        std::string relative = name + "/" + c.name + ".bin";
        ASSERT_TRUE(server.Put(relative, "payload"));
        // An empty string puts no fault list on the server, so the probe and the download are both
        // served normally.
        if (*c.faults) {
            ASSERT_TRUE(server.PutFaults(relative, c.faults));
        }
        // The cases share this path and nothing removes the file in between, so after the "never"
        // case an earlier payload may still lie here. That is why the content is compared on
        // success only.
        std::wstring path = dir + L"out.bin";

        bool result = FetchWithRetries(caseLog.Get(), server.Url(Utf8ToUtf16(relative)), path, kMessages);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(caseSleeps.Calls(), c.waits)
            << c.name << ": expected waits " << Join(c.waits) << ", got " << Join(caseSleeps.Calls());
        EXPECT_EQ(caseLog.Text(), c.log) << c.name;
        if (c.result) {
            EXPECT_EQ(ReadFileBytes(path), "payload") << c.name;
        }
    }
}

TEST_F(Fetch, ADirectoryAtTheTargetPathFailsEveryAttemptWithFileCreateFailed)
{
    std::string relative = name + "/file.bin";
    ASSERT_TRUE(server.Put(relative, "payload"));
    std::wstring target = dir + L"taken";
    ASSERT_TRUE(::CreateDirectoryW(target.c_str(), nullptr));

    EXPECT_FALSE(FetchWithRetries(log.Get(), server.Url(Utf8ToUtf16(relative)), target, kMessages));
    // The probe succeeds and the download then fails to create its file: 5 is ERROR_ACCESS_DENIED,
    // which Windows returns when a file is to be created where a directory stands.
    std::string attempt = Info("S: 200") + Error("failed: 4 win:(5)");
    EXPECT_EQ(log.Text(), attempt + attempt + attempt + attempt);
    EXPECT_EQ(sleeps.Calls(), (std::vector<uint32_t>{60000, 300000, 300000, 1000}));
}

// With no HTTP status to show, the status line carries the WinINet error: 12029 for a refused
// connection, 12007 for a name that does not resolve. The .invalid domain is reserved, so the
// lookup cannot succeed.
TEST_F(Fetch, AnUnreachableServerShowsTheOpenErrorInTheStatusLine)
{
    struct {
        const char* name;
        std::wstring url;
        const char* status;
    } cases[] = {
        {"refused port", L"https://localhost:1/x", "S: 12029"},
        {"unresolvable host", L"https://qln-no-such-host.invalid/x", "S: 12007"},
    };
    for (const auto& c : cases) {
        TestLog caseLog;
        RecordedSleeps caseSleeps;
        std::wstring path = dir + L"never.bin";
        EXPECT_FALSE(FetchWithRetries(caseLog.Get(), c.url, path, kMessages)) << c.name;
        std::string attempt = Info(c.status) + Info("not ok");
        EXPECT_EQ(caseLog.Text(), attempt + attempt + attempt + attempt) << c.name;
        EXPECT_EQ(caseSleeps.Calls().size(), 4u) << c.name;
        EXPECT_FALSE(FileExists(path)) << c.name << ": a failed probe creates no file";
    }
}

}  // namespace
