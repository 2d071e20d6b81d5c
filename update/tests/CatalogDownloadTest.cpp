/*
 * Runs the catalog download and the whole catalog phase against a local support server, then
 * checks what the server received, what was logged, which status was left and what was saved. Each
 * test gets its own scratch directory, and the tests that serve a catalog do so under a unique
 * model name, so that their requests can be told apart. Log texts are mostly compared in full or
 * from one end, which makes the order and wording of the lines part of the tested behaviour.
 */
#include <gtest/gtest.h>

#include "common/Constants.h"
#include "common/Utf.h"
#include "tests/support/TestSupport.h"
#include "update/VarnexTidewireDownloader.h"
#include "update/tests/UpdateTestSupport.h"

using namespace testing_support;
using namespace update_testing;

namespace {

const char kCatalog[] = R"(<?xml version="1.0"?>
<Tidewire>
  <Download URL="Local"><Local>https://localhost/packs/</Local></Download>
  <Utility>
    <QLN Title="Quillon" Version="1.0"><HASH>00</HASH><FileExecute>Setup.exe</FileExecute>
      <FileParameter>/s</FileParameter><File OS="Win11">q.zip</File></QLN>
  </Utility>
</Tidewire>
)";

// These go to CatalogUrlPrefix, the server on the configured port.
class CatalogDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing server is
        // reported once here and not as a series of failed downloads.
        ASSERT_TRUE(server.IsRunning()) << "the fixed-port support server fixture is not running";
        dir = MakeScratchDirectory(L"catalog-download");
    }
    void TearDown() override { RemoveTree(dir); }

    // The catalog the server answers for a model (as the server decodes it).
    void ServeCatalog(std::string_view model, std::string_view xml = kCatalog)
    {
        // A fatal assertion leaves only this helper; the calling test goes on and then fails at
        // its own checks.
        ASSERT_TRUE(server.Put("catalog/" + std::string(model) + ".xml", xml));
    }

    // DownloadCatalog builds its URL from CatalogUrlPrefix and takes no address from its caller,
    // so the server has to be the one that prefix names.
    SupportServer server = SupportServer::Fixed();
    std::wstring dir;
};

TEST_F(CatalogDownload, ThePrefixNamesTheConfiguredHost)
{
    // The host comes from the environment when the test runs, so a prefix configured for another
    // host is caught here.
    std::wstring expected = L"https://" + Env(L"QLN_SUPPORT_HOST") + L"/support/Tidewire.asp?Model=";
    EXPECT_EQ(std::wstring(CatalogUrlPrefix), expected);
    EXPECT_EQ(std::wstring(PlatformSuffix), L"&Platform=App");
}

TEST_F(CatalogDownload, PlusSignsInTheModelAreEscapedAndNothingElse)
{
    const struct {
        std::string model;      // as given on the command line
        std::string converted;  // after our escaping
        std::string onWire;     // as it reaches the server
    } cases[] = {
        {"X+Y", "X%2BY", "X%2BY"},
        {"A++B", "A%2B%2BB", "A%2B%2BB"},
        {"+lead+trail+", "%2Blead%2Btrail%2B", "%2Blead%2Btrail%2B"},
        {"Plain-Board_7", "Plain-Board_7", "Plain-Board_7"},
        {"Two Words", "Two Words", "Two%20Words"},  // the space is WinINet's own escaping
    };
    for (const auto& c : cases) {
        // The unique part follows the given name, so cutting off the length of c.model leaves the
        // suffix. It is appended to the expected wire form as it stands, which requires that it
        // contains nothing that would be escaped.
        std::string model = UniqueName(c.model);
        std::string suffix = model.substr(c.model.size());
        std::string wire = c.onWire + suffix;
        // Served under the unescaped name: the request carries "X%2BY", and the server looks up
        // "X+Y" after decoding it.
        ServeCatalog(model);
        TestLog log;
        VarnexTidewireDownloader d(Utf8ToUtf16(model), L"Win11", dir, L"Quillon", log.Get());

        EXPECT_TRUE(d.DownloadCatalog()) << model;
        std::string line = "GET /support/Tidewire.asp?Model=" + wire + "&Platform=App HTTP/1.1";
        // One successful attempt opens the URL twice, in QueryHttpStatus and again in
        // DownloadToFile. The trailing ampersand makes the match cover the whole model value.
        EXPECT_EQ(server.RequestsContaining("Model=" + wire + "&").size(), 2u)
            << model << ": expected the probe and the download as " << line;
        EXPECT_EQ(server.RequestsContaining(line).size(), 2u) << model;
        EXPECT_NE(log.Text().find(Info("Converted name..." + c.converted + suffix + "...")), std::string::npos)
            << model;
        // The cases share one work folder, so each download has to replace the file of the case
        // before it.
        EXPECT_EQ(ReadFileBytes(d.CatalogPath()), kCatalog) << model;
    }
}

TEST_F(CatalogDownload, LogsEveryStepOfASuccessfulDownload)
{
    std::string model = UniqueName("Board");
    ServeCatalog(model);
    TestLog log;
    VarnexTidewireDownloader d(Utf8ToUtf16(model), L"Win11", dir, L"Quillon", log.Get());
    ASSERT_TRUE(d.DownloadCatalog());
    std::string folder = Narrow(dir) + "Quillon\\";
    // The whole log is compared, so an extra, missing or reordered line fails the test. A single
    // status line also shows that the first attempt was enough.
    EXPECT_EQ(log.Text(), Info("Download Tidewire started") + Secret("Download XML to: " + folder) +
                              Info("Converted name..." + model + "...") +
                              Secret("Download Tidewire XML from: " + Narrow(CatalogUrlPrefix) + model +
                                     "&Platform=App") +
                              Secret("Save Tidewire XML to: " + folder + "Tidewire.xml") +
                              Info("Downloading Tidewire...") + Info("Tidewire server status: 200") +
                              Info("Download Tidewire successfully") + Info("Download Tidewire ended"));
    // DownloadCatalog reports success by its return value alone; moving status on is left to the
    // phase around it.
    EXPECT_EQ(d.status, DownloaderStatus::DownloaderCreated);
}

TEST_F(CatalogDownload, TheCatalogPhaseEndsWithTheTargetAndStatus20)
{
    std::string model = UniqueName("Phase");
    ServeCatalog(model);
    TestLog log(2);
    // Without the trailing backslash; the phase adds it before printing.
    std::wstring base = dir.substr(0, dir.size() - 1);
    VarnexTidewireDownloader d(Utf8ToUtf16(model), L"Win11", base, L"Quillon", log.Get());
    // The work folder may exist already.
    ::CreateDirectoryW((dir + L"Quillon").c_str(), nullptr);

    EXPECT_TRUE(d.PrepareCatalogInfo());
    EXPECT_EQ(d.status, DownloaderStatus::PhaseCompleted);
    // Joined from two elements of the catalog, so this also shows that the saved file was parsed
    // and not just downloaded.
    EXPECT_EQ(d.targetInfo.url, "https://localhost/packs/q.zip");
    EXPECT_EQ(d.targetInfo.fileExecute, "Setup.exe");
    // The phase writes the completed path back into the public field, which DownloadPack later
    // relies on when it appends the subfolder name directly.
    EXPECT_EQ(d.downloadDir, dir);
    std::string text = log.Text();
    std::string config = Info("\nModel: " + model + "\nOS: Win11\nDownload dir: " + Narrow(dir) +
                              "\nSubfolder name: Quillon\n");
    // Comparing the start of the log shows that the configuration is printed before anything else,
    // and with the backslash already added.
    EXPECT_EQ(text.substr(0, config.size()), config) << text;
    EXPECT_EQ(text.find("[SECRET]"), std::string::npos) << "verbosity 2 writes no Secret line:\n" << text;
    EXPECT_NE(text.find(Info("Parse Tidewire ended")), std::string::npos) << text;
}

TEST_F(CatalogDownload, AnIncompleteConfigurationIsPrintedThenRejectedWithoutARequest)
{
    // Each row leaves exactly one of the four values empty, so that every one of them is shown to
    // be required on its own.
    const struct {
        const char* name;
        const wchar_t* model;
        const wchar_t* os;
        bool emptyDir;
        const wchar_t* subfolder;
    } cases[] = {
        {"empty model", L"", L"Win11", false, L"Quillon"},
        {"empty OS name", L"NoOs-Board", L"", false, L"Quillon"},
        {"empty download dir", L"NoDir-Board", L"Win11", true, L"Quillon"},
        {"empty subfolder", L"NoSub-Board", L"Win11", false, L""},
    };
    for (const auto& c : cases) {
        // The server is shared by all rows, so the count is taken anew for each and compared with
        // the count afterwards.
        size_t before = server.Requests().size();
        TestLog log;
        std::wstring base = c.emptyDir ? L"" : dir;
        VarnexTidewireDownloader d(c.model, c.os, base, c.subfolder, log.Get());

        EXPECT_FALSE(d.PrepareCatalogInfo()) << c.name;
        EXPECT_EQ(d.status, DownloaderStatus::ConfigInvalid) << c.name;
        // The full comparison shows both the order, configuration first and then the error, and
        // that the download was never begun: its first log line is absent.
        EXPECT_EQ(log.Text(), Info("\nModel: " + Narrow(c.model) + "\nOS: " + Narrow(c.os) + "\nDownload dir: " +
                                   Narrow(base) + "\nSubfolder name: " + Narrow(c.subfolder) + "\n") +
                                  Error("DL config is not valid"))
            << c.name;
        EXPECT_EQ(server.Requests().size(), before) << c.name << ": the server saw a request";
        EXPECT_FALSE(DirectoryExists(dir + L"Quillon")) << c.name << ": a work folder was created";
    }
}

TEST_F(CatalogDownload, AFailedDownloadEndsWithStatus14AfterTheWholeSchedule)
{
    std::string model = UniqueName("Failing");
    ServeCatalog(model);
    // Four faults cover the four attempts, because a probe that answers 503 is not followed by a
    // download request.
    ASSERT_TRUE(server.PutFaults("catalog/" + model + ".xml", "503 503 503 503"));
    TestLog log;
    RecordedSleeps sleeps;
    VarnexTidewireDownloader d(Utf8ToUtf16(model), L"Win11", dir, L"Quillon", log.Get());
    // Without a target set beforehand, the last check of this test would pass even if the phase
    // left old data in place.
    d.targetInfo = {"https://stale.example/QLN.zip", "Setup.exe", "/s", ""};  // left by an earlier phase

    EXPECT_FALSE(d.PrepareCatalogInfo());
    EXPECT_EQ(d.status, DownloaderStatus::CatalogDownloadFailed);
    // The delays in milliseconds, RetryDelays times 1000. The fourth entry shows that the wait
    // also follows the last failed attempt.
    EXPECT_EQ(sleeps.Calls(), (std::vector<uint32_t>{60000, 300000, 300000, 1000}));
    std::string attempt = Info("Tidewire server status: 503") + Info("Tidewire server not ok");
    std::string tail = attempt + attempt + attempt + attempt + Error("Download failed");
    std::string text = log.Text();
    // The inner minimum keeps the start position from wrapping below zero when the log is shorter
    // than the expected tail; the comparison then fails and prints the log.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;
    EXPECT_FALSE(d.targetInfo.IsPresent()) << "expected no target after a failed phase";
}

TEST_F(CatalogDownload, AWorkFolderThatCannotBeCreatedFailsWithStatus14)
{
    TestLog log;
    // The parent folder does not exist, and CreateDirectoryW does not create intermediate folders,
    // so the call fails with error 3, path not found.
    VarnexTidewireDownloader d(L"Board", L"Win11", dir + L"missing-parent\\", L"Quillon", log.Get());
    EXPECT_FALSE(d.DownloadCatalog());
    EXPECT_EQ(d.status, DownloaderStatus::CatalogDownloadFailed);
    // The log ends with the folder error, so no catalog URL was built and no retry wait was
    // started.
    EXPECT_EQ(log.Text(), Info("Download Tidewire started") +
                              Secret("Download XML to: " + Narrow(dir) + "missing-parent\\Quillon\\") +
                              Error("Create download folder failed -- error:3"));
}

}  // namespace
