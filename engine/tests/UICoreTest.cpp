// The controller: its command line, the server wait with recorded sleeps and a scripted
// connectivity answer, and the pack phase against the local support server.
#include <gtest/gtest.h>

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "common/Connectivity.h"
#include "common/Utf.h"
#include "engine/NetworkWait.h"
#include "engine/UICore.h"
#include "tests/support/TestSupport.h"
#include "update/tests/UpdateTestSupport.h"

using namespace testing_support;
using namespace update_testing;

namespace {

// Follows the controller from its command line to the installed pack, checking return values,
// downloader status and log text at each step. The names parsed from the command line decide
// whether a downloader can be created, and the pack tests then alter that downloader's public
// fields before calling PrepareUtility. ServerWait and PackPhase need the support server to be
// running. Connectivity answers and sleeps are replaced for the length of a test, so the long wait
// schedule is checked as a list of numbers.
struct ArgumentCase {
    const char* name;
    const wchar_t* commandLine;
    const wchar_t* model;
    const wchar_t* os;
};

// The names count only as a pair: with X570 alone the model stays empty too. Arguments after the
// second are ignored, and a quoted program path with blanks is still one argument.
const ArgumentCase kArgumentCases[] = {
    {"program name only", L"QLNEngineUI.exe", L"", L""},
    {"one argument", L"QLNEngineUI.exe X570", L"", L""},
    {"two arguments", L"QLNEngineUI.exe X570 Win11", L"X570", L"Win11"},
    {"three arguments", L"QLNEngineUI.exe X570 Win11 extra", L"X570", L"Win11"},
    {"a quoted model with a blank", L"\"C:\\Program Files\\QLNEngineUI.exe\" \"X570 AORUS\" Win10", L"X570 AORUS",
     L"Win10"},
    {"a plus sign stays", L"QLNEngineUI.exe B650M+ Win11", L"B650M+", L"Win11"},
};

TEST(UICoreArguments, ModelAndOsComeFromArgumentsOneAndTwoAndAreBothLogged)
{
    for (const ArgumentCase& c : kArgumentCases) {
        TestLog log(2);
        UICore core(2, log.Get(), c.commandLine);
        EXPECT_EQ(core.ModelName(), c.model) << c.name;
        EXPECT_EQ(core.OsName(), c.os) << c.name;
        // Both lines are logged even when the names are empty, and the whole log is compared, so
        // an extra line fails too.
        EXPECT_EQ(log.Text(), Lines({Info("Model name: " + Narrow(c.model)), Info("OS name: " + Narrow(c.os))}))
            << c.name;
    }
}

TEST(UICoreDownloader, MissingNamesCreateNoDownloaderAndNothingCanBePrepared)
{
    // The second command line holds a model but no OS, which must be refused just like no names at
    // all.
    for (const wchar_t* commandLine : {L"QLNEngineUI.exe", L"QLNEngineUI.exe X570"}) {
        TestLog log(2);
        UICore core(2, log.Get(), commandLine);
        EXPECT_FALSE(core.CreateDownloader());
        EXPECT_EQ(core.Downloader(), nullptr);
        EXPECT_FALSE(core.PrepareUpdateInfo());
        EXPECT_FALSE(core.PrepareUtility());
        // ModelName() is empty for both command lines, so the same expected text serves both
        // rounds.
        EXPECT_EQ(log.Text(), Lines({Info("Model name: " + Narrow(core.ModelName())), Info("OS name: "),
                                     Error("UI config is not valid"), Error("VarnexTidewireDownloader init failed"),
                                     Error("VarnexTidewireDownloader init failed")}))
            << Narrow(commandLine);
    }
}

TEST(UICoreDownloader, TheDownloaderWorksInTheQuillonFolderOfTheTemporaryDirectory)
{
    TestLog log(2);
    UICore core(2, log.Get(), L"QLNEngineUI.exe X570 Win11");
    ASSERT_TRUE(core.CreateDownloader());
    // Bound only after the assertion above, since Downloader() gives null when none was created.
    const VarnexTidewireDownloader& d = *core.Downloader();
    EXPECT_EQ(d.model, L"X570");
    EXPECT_EQ(d.osName, L"Win11");
    EXPECT_EQ(d.subfolderName, L"Quillon");
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns a path ending in a backslash, and downloadDir must keep it; the
    // subfolder is held apart in subfolderName.
    EXPECT_EQ(d.downloadDir, temp);
    EXPECT_EQ(d.status, DownloaderStatus::DownloaderCreated);
    EXPECT_NE(log.Text().find(Lines({Info("UI config checked"), Info("Tidewire downloader created")})),
              std::string::npos)
        << log.Text();
}

// Answers the connectivity question from a script, then "online" for good.
class ScriptedConnectivity {
public:
    explicit ScriptedConnectivity(std::deque<bool> script)
    {
        // The lambda owns the queue through a shared pointer, so copies of it take answers from
        // one script, and it holds no reference to this object.
        auto answers = std::make_shared<std::deque<bool>>(std::move(script));
        previous = ReplaceConnectivityFunction([answers] {
            // An exhausted script answers online, so a short one cannot hold the wait loop offline
            // forever.
            if (answers->empty()) return true;
            bool next = answers->front();
            answers->pop_front();
            return next;
        });
    }
    // Puts the earlier function back, so the object has to live as a local for the whole
    // WaitForServer call.
    ~ScriptedConnectivity() { ReplaceConnectivityFunction(std::move(previous)); }

private:
    ConnectivityFunction previous;
};

class ServerWait : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no probe runs without the
    // server.
    void SetUp() override { ASSERT_TRUE(server.IsRunning()) << "the support server fixture is not running"; }

    // A probe URL of its own, answered from catalog/<model>.xml with these faults first.
    std::wstring Probe(std::string_view faults)
    {
        // A model name of its own gives each probe its own catalog file, so faults queued by one
        // test are not used up by another.
        std::string model = UniqueName("probe");
        // EXPECT is needed here, because the ASSERT macros work only in functions that return
        // void.
        EXPECT_TRUE(server.Put("catalog/" + model + ".xml", "<Tidewire/>"));
        // The faults answer one request each before the file itself is served: "503 503" gives
        // 503, 503 and then 200.
        if (!faults.empty()) {
            EXPECT_TRUE(server.PutFaults("catalog/" + model + ".xml", faults));
        }
        return server.Url(L"support/Tidewire.asp?Model=" + Utf8ToUtf16(model) + L"&Platform=App");
    }

    SupportServer server = SupportServer::Free();
    TestLog log{2};
    RecordedSleeps sleeps;
};

TEST_F(ServerWait, AServerThatAnswers200AtOnceIsProbedOnceWithoutWaiting)
{
    ScriptedConnectivity online({});
    EXPECT_EQ(WaitForServer(log.Get(), Probe("")), 200u);
    EXPECT_EQ(log.Text(), Info("Driver server available"));
    EXPECT_TRUE(sleeps.Calls().empty()) << Join(sleeps.Calls());
}

TEST_F(ServerWait, FiveFailedProbesUseTheWholeScheduleAndReturnTheLastStatus)
{
    ScriptedConnectivity online({});
    // Exactly five faults are queued; a sixth probe would get 200 and change the result.
    EXPECT_EQ(WaitForServer(log.Get(), Probe("503 503 503 503 503")), 503u);
    std::string failed = Error("Driver server not ok: res(503)");
    EXPECT_EQ(log.Text(), failed + failed + failed + failed + failed + Info("Driver server unavailable"));
    // Five probes leave four gaps: one minute, five minutes twice and one second, 661 seconds if
    // they were really slept.
    EXPECT_EQ(sleeps.Calls(), (std::vector<uint32_t>{60000, 300000, 300000, 1000}));
}

TEST_F(ServerWait, ARefusedPortIsLoggedWithTheSystemErrorNumber)
{
    ScriptedConnectivity online({});
    // Port 1 on loopback: nothing listens there.
    EXPECT_EQ(WaitForServer(log.Get(), L"https://localhost:1/support/Tidewire.asp?Model=X&Platform=App"), 12029u);
    // Without an HTTP answer, the system error number takes the place of the status in both the
    // return value and the log line.
    std::string failed = Error("Driver server not ok: res(12029)");
    EXPECT_EQ(log.Text(), failed + failed + failed + failed + failed + Info("Driver server unavailable"));
}

TEST_F(ServerWait, GoingOfflineRestartsTheScheduleAndIsLoggedOnce)
{
    // Online: 503; offline twice; online: 503 again (the first delay again); online: 200.
    ScriptedConnectivity script({true, false, false, true, true});
    // The five answers cover three probes and two offline polls, as connectivity is asked anew
    // before each probe.
    EXPECT_EQ(WaitForServer(log.Get(), Probe("503 503")), 200u);
    std::string failed = Error("Driver server not ok: res(503)");
    EXPECT_EQ(log.Text(), failed + Error("No internet detected") + failed + Info("Driver server available"));
    // Without the restart, the last delay would be 300000, the second step of the schedule,
    // instead of 60000 again.
    EXPECT_EQ(sleeps.Calls(), (std::vector<uint32_t>{60000, 5000, 5000, 60000}));
}

TEST_F(ServerWait, OfflineAtFirstIsPolledEveryFiveSecondsBeforeTheFirstProbe)
{
    // Three offline answers cause three polls; the fourth question finds the script empty, gets
    // online and lets the single probe through.
    ScriptedConnectivity script({false, false, false});
    EXPECT_EQ(WaitForServer(log.Get(), Probe("")), 200u);
    EXPECT_EQ(log.Text(), Error("No internet detected") + Info("Driver server available"));
    EXPECT_EQ(sleeps.Calls(), (std::vector<uint32_t>{5000, 5000, 5000}));
}

std::wstring PackFixture(const wchar_t* name)
{
    return Env(L"QLN_BINARY_DIR") + L"\\fixtures\\packs\\" + name;
}

// The pack phase of a controller whose downloader works in a scratch folder.
class PackPhase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.IsRunning()) << "the support server fixture is not running";
        dir = MakeScratchDirectory(L"engine-pack");
        ASSERT_TRUE(core.CreateDownloader());
        // CreateDownloader sets the system's temporary directory, so the scratch folder can
        // replace it only afterwards. TearDown then removes whatever the phase wrote there.
        core.Downloader()->downloadDir = dir;
    }
    void TearDown() override { RemoveTree(dir); }

    // Fills targetInfo by hand, so that PrepareUtility can be tested without PrepareUpdateInfo
    // having run.
    void Serve(const wchar_t* fixture)
    {
        std::string relative = UniqueName("pack") + "/QLN.zip";
        ASSERT_TRUE(server.Put(relative, ReadFileBytes(PackFixture(fixture))));
        core.Downloader()->targetInfo = {Narrow(server.Url(Utf8ToUtf16(relative))), "Setup Files\\QLNSetup.exe",
                                         "/S", ""};
    }

    SupportServer server = SupportServer::Free();
    TestLog log{2};
    RecordedSleeps sleeps;
    // Must stay below log: members are built in the order of declaration and destroyed in reverse,
    // so the log exists for as long as the controller that was given it.
    UICore core{2, log.Get(), L"QLNEngineUI.exe X570 Win11"};
    std::wstring dir;
};

TEST_F(PackPhase, AnInstallerThatRanEndsThePhase)
{
    Serve(L"pack-vendor.zip");
    EXPECT_TRUE(core.PrepareUtility());
    EXPECT_EQ(core.Downloader()->status, DownloaderStatus::PhaseCompleted);
    std::string text = log.Text();
    EXPECT_NE(text.find(Info("Prepare QLN utility started")), std::string::npos) << text;
    // The two lines are searched as one string, so nothing may be logged between the end of the
    // installation and the end of the phase.
    EXPECT_NE(text.find(Info("Install QLN utility ended") + Info("Prepare QLN utility ended")), std::string::npos)
        << text;
}

TEST_F(PackPhase, AnInstallerThatCannotBeStartedIsAFailure)
{
    Serve(L"pack-not-a-program.zip");
    EXPECT_FALSE(core.PrepareUtility());
    EXPECT_EQ(core.Downloader()->status, DownloaderStatus::InstallerStartFailed);
    std::string text = log.Text();
    EXPECT_NE(text.find(Error("Prepare QLN utility failed")), std::string::npos) << text;
    // The closing line stands for success only and must not follow a failure.
    EXPECT_EQ(text.find("Prepare QLN utility ended"), std::string::npos) << text;
}

TEST_F(PackPhase, AnEmptyConfigurationValueStopsThePhaseWithStatus13)
{
    // No pack is served here: the error is expected directly after the start line, before anything
    // would be downloaded.
    core.Downloader()->subfolderName.clear();
    EXPECT_FALSE(core.PrepareUtility());
    EXPECT_EQ(core.Downloader()->status, DownloaderStatus::ConfigInvalid);
    EXPECT_NE(log.Text().find(Info("Prepare QLN utility started") + Error("DL config is not valid") +
                              Error("Prepare QLN utility failed")),
              std::string::npos)
        << log.Text();
}

}  // namespace
