// The terms hand-off with real files in the prefix's system32\QLNNetDrivers (the tests
// hold the TermsProgramFile lock): signed copies of the test installer stand in for the
// terms program, so a started program ends by itself and leaves a record of its start.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/Paths.h"
#include "engine/UICore.h"
#include "tests/support/TestSupport.h"
#include "update/tests/UpdateTestSupport.h"

using namespace testing_support;
using namespace update_testing;

namespace {

std::wstring SignedFixture(const wchar_t* name)
{
    return Env(L"QLN_BINARY_DIR") + L"\\fixtures\\signed\\" + name;
}

class TermsLaunch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name is appended without a separator, so GetSystemDirectoryPath has to end in
        // a backslash. folder keeps its own trailing one so that path can be built the same way.
        folder = GetSystemDirectoryPath() + L"QLNNetDrivers\\";
        path = folder + L"QuillonTC.exe";
        // CreateDirectoryW fails on a folder that already exists, so leftovers of an interrupted
        // run have to go first.
        RemoveTree(folder);
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\QLNEngineUI");
    }
    void TearDown() override
    {
        RemoveTree(folder);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\QLNEngineUI");
        ::RegDeleteKeyW(HKEY_CURRENT_USER, L"SOFTWARE\\QLNEngineUI");
    }

    // FALSE lets the copy replace a program already in place, which the loop over two vendor
    // fixtures needs. A failed ASSERT_TRUE returns from Place only; the calling test goes on.
    void Place(const wchar_t* fixture) { ASSERT_TRUE(::CopyFileW(SignedFixture(fixture).c_str(), path.c_str(), FALSE)); }

    TermsLaunchResult Run(int32_t verbosity = 2)
    {
        // A new log for each call keeps the lines of an earlier Run out of text.
        log = std::make_unique<TestLog>(verbosity);
        UICore core(2, log->Get(), L"QLNEngineUI.exe X570 Win11");
        TermsLaunchResult result = core.RunTermsProgram();
        // The cut below finds the "OS name: " line, then the newline that ends it, and keeps what
        // follows. If that line were absent, both searches would give npos, npos + 1 wraps to 0,
        // and the whole text would stay for the comparison to show.
        text = log->Text();
        // The two argument lines of the constructor come first.
        text = text.substr(text.find('\n', text.find("OS name: ")) + 1);
        return result;
    }

    std::wstring folder;
    std::wstring path;
    std::unique_ptr<TestLog> log;
    std::string text;
};

TEST_F(TermsLaunch, TheProgramIsInTheDriverFolderOfTheSystemDirectory)
{
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(TermsProgramPath(MakeRegistryNames(2)), std::wstring(system) + L"\\QLNNetDrivers\\QuillonTC.exe");
}

TEST_F(TermsLaunch, ProgramsThatMayNotBeStartedAreRefusedWithTheirOwnLine)
{
    // The expected lines show the order of the checks: presence, signature, signer, start. Each
    // stage passed adds its Info line, and the first one that fails ends the list with its Error
    // line.
    const struct {
        const char* name;
        const wchar_t* fixture;  // null: nothing there; empty: a folder in its place
        TermsLaunchResult result;
        std::string lines;
    } cases[] = {
        {"missing", nullptr, TermsLaunchResult::NotFound, Error("QLN TC not found")},
        {"a folder", L"", TermsLaunchResult::SignatureInvalid, Error("QLN TC signature is not valid")},
        {"unsigned", L"unsigned.exe", TermsLaunchResult::SignatureInvalid, Error("QLN TC signature is not valid")},
        {"tampered", L"vendor-tampered.exe", TermsLaunchResult::SignatureInvalid,
         Error("QLN TC signature is not valid")},
        {"another publisher", L"other.exe", TermsLaunchResult::SignerInvalid,
         Info("QLN TC signature verified") + Error("QLN TC signature signer is not valid")},
        {"vendor without the full stop", L"vendor-no-dot.exe", TermsLaunchResult::SignerInvalid,
         Info("QLN TC signature verified") + Error("QLN TC signature signer is not valid")},
        {"signed library, not a program", L"not-a-program.exe", TermsLaunchResult::StartFailed,
         Info("QLN TC signature verified") + Info("QLN TC signer verified") +
             Error("Run QLN TC failed: " + std::to_string(ERROR_BAD_EXE_FORMAT))},
    };
    for (const auto& c : cases) {
        // Rebuilding the folder removes the previous case's program, so that "missing" or "a
        // folder" cannot meet an old file.
        RemoveTree(folder);
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        if (c.fixture && *c.fixture) Place(c.fixture);
        if (c.fixture && !*c.fixture) {
            ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr));
        }
        // Run has to come before the next check, because it fills text.
        EXPECT_EQ(static_cast<int>(Run()), static_cast<int>(c.result)) << c.name;
        EXPECT_EQ(text, c.lines) << c.name;
        EXPECT_FALSE(FileExists(path + L".run.txt")) << c.name << ": the program must not have run";
    }
}

TEST_F(TermsLaunch, AVendorSignedProgramIsStartedWithoutACommandLineAndAwaited)
{
    // A signer name that differs from the vendor's only in letter case passes.
    for (const wchar_t* fixture : {L"vendor.exe", L"vendor-mixed-case.exe"}) {
        // The second round overwrites the first program. The record is deleted as well, or the one
        // from the first round could pass for a start in the second.
        Place(fixture);
        ::DeleteFileW((path + L".run.txt").c_str());
        EXPECT_EQ(Run(), TermsLaunchResult::Finished) << Narrow(fixture);
        EXPECT_EQ(text, Info("QLN TC signature verified") + Info("QLN TC signer verified")) << Narrow(fixture);
        // The stand-in writes its record after a pause: it is there only if the start was awaited.
        std::string record = ReadFileBytes(path + L".run.txt");
        // The first line of the record is the command line. Only the bare program path, quoted or
        // not, is accepted.
        std::string commandLine = record.substr(0, record.find('\n'));
        std::string program = Narrow(path);
        EXPECT_TRUE(commandLine == program || commandLine == "\"" + program + "\"")
            << Narrow(fixture) << ": expected no arguments, got command line " << commandLine;
    }
}

TEST_F(TermsLaunch, AnEarlierAcceptanceIsResetBeforeTheProgramStarts)
{
    Place(L"vendor.exe");
    StatusStore store(MakeRegistryNames(2));
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\QLNEngineUI", 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD one = 1;
    ::RegSetValueExW(key, L"AcceptTC", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    ::RegCloseKey(key);
    // Shows that the store sees the value just written; without this, the final check would also
    // pass if nothing had ever been accepted.
    ASSERT_TRUE(store.IsTermsAccepted());
    // The stand-in writes no answer, as a terms window closed without a button.
    EXPECT_EQ(Run(), TermsLaunchResult::Finished);
    EXPECT_FALSE(store.IsTermsAccepted());
}

TEST_F(TermsLaunch, ThePathLineIsWrittenOnlyAtVerbosityThree)
{
    std::string path8 = Narrow(path);
    // SetUp leaves the folder empty, so both runs end at the presence check and differ only in the
    // path line, which is logged before it.
    EXPECT_EQ(Run(3), TermsLaunchResult::NotFound);
    EXPECT_EQ(text, Secret("QLN TC path: " + path8) + Error("QLN TC not found"));
    EXPECT_EQ(Run(2), TermsLaunchResult::NotFound);
    EXPECT_EQ(text, Error("QLN TC not found"));
}

}  // namespace
