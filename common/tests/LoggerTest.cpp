/*
 * Runs the logger against real files and the console and compares what it wrote, with timestamps
 * masked. The usual path is Configure to choose folder and file, Open to create the file, the
 * level calls, and then the end of the logger's scope, which adds the closing line and releases
 * the file. Tests that check the closing line therefore read the file after an inner block. The
 * file tests share a fixture that makes a log folder and redirects the temporary directory, where
 * the fallback log lands.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/Logger.h"
#include "common/OwnerSlot.h"
#include "common/Paths.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

class LoggerFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeScratchDirectory(L"logger");
        // The default location is the temporary directory: give this test process its own.
        temp = MakeScratchDirectory(L"logger-temp");
        ::SetEnvironmentVariableW(L"TMP", temp.c_str());
        ::SetEnvironmentVariableW(L"TEMP", temp.c_str());
    }
    void TearDown() override
    {
        RemoveTree(dir);
        RemoveTree(temp);
    }
    // Expected texts write [T] for the masked timestamp, so they don't depend on the clock.
    std::string Masked(const std::wstring& path) { return MaskLogTimestamps(ReadFileBytes(path)); }

    // Both paths end with a backslash; the tests append file names to them directly.
    std::wstring dir;
    std::wstring temp;
};

struct LevelCase {
    int verbosity;
    bool info, warn, error, secret;
};

// Verbosity 1 to 3 each keep the levels of the one below and add to them. 4 and -1 lie outside
// that range and silence everything, as 0 does, rather than being clamped to the nearest level.
constexpr LevelCase kLevelCases[] = {
    {0, false, false, false, false},
    {1, false, true, true, false},
    {2, true, true, true, false},
    {3, true, true, true, true},
    {4, false, false, false, false},
    {-1, false, false, false, false},
};

TEST_F(LoggerFile, EachLevelIsWrittenAsTheVerbosityTableSays)
{
    for (const LevelCase& c : kLevelCases) {
        // Adding 1 gives each row its own file without a minus sign in the name: -1 becomes v0.log
        // and 4 becomes v5.log.
        std::wstring file = L"v" + std::to_wstring(c.verbosity + 1) + L".log";
        {
            Logger log(LogMode::File, c.verbosity);
            log.Configure(dir, L"", file);
            log.Open();
            log.Info(L"i");
            log.Warn(L"w");
            log.Error(L"e");
            log.Secret(L"s");
            std::string expected;
            if (c.info) expected += "[T] [INFO]  : i\n";
            if (c.warn) expected += "[T] [WARN]  : w\n";
            if (c.error) expected += "[T] [ERROR] : e\n";
            if (c.secret) expected += "[T] [SECRET]: s\n";
            // Read while the logger is still alive, so the closing line is not in the file yet.
            EXPECT_EQ(Masked(dir + file), expected) << "verbosity " << c.verbosity;
        }
        // The closing line is an info line and passes through the same filter.
        std::string ended = c.info ? "[T] [INFO]  : <<< Logging ended\n" : "";
        std::string all = Masked(dir + file);
        // A suffix comparison; the size test comes first because the subtraction would wrap around
        // on a shorter file.
        EXPECT_TRUE(all.size() >= ended.size() && all.compare(all.size() - ended.size(), ended.size(), ended) == 0)
            << "verbosity " << c.verbosity << ": " << all;
    }
}

TEST_F(LoggerFile, WriteLineIgnoresTheFilterAndAnUnknownLevelHasNoTag)
{
    // Verbosity 0 would drop each of these lines if WriteLine applied the filter.
    Logger log(LogMode::File, 0);
    log.Configure(dir, L"", L"raw.log");
    log.Open();
    log.WriteLine(L"kept", LogLevel::Secret);
    // 9 is no named level: the line keeps its timestamp and colon but gets no tag.
    log.WriteLine(L"untagged", static_cast<LogLevel>(9));
    log.WriteLine(L"", LogLevel::Info);
    EXPECT_EQ(Masked(dir + L"raw.log"), "[T] [SECRET]: kept\n[T]: untagged\n[T] [INFO]  : \n");
}

TEST_F(LoggerFile, ErrorWithLastErrorAppendsTheNumberReadAtTheCall)
{
    Logger log(LogMode::File, 2);
    log.Configure(dir, L"", L"err.log");
    log.Open();
    ::SetLastError(0);
    // Nothing may come between SetLastError and this call, since another system call could replace
    // the value.
    log.ErrorWithLastError(L"zero");
    ::SetLastError(ERROR_ACCESS_DENIED);
    log.ErrorWithLastError(L"denied");
    ::SetLastError(0xDEADBEEF);
    // The number is printed unsigned: 0xDEADBEEF gives 3735928559, where a signed conversion would
    // give -559038737.
    log.ErrorWithLastError(L"poison");
    EXPECT_EQ(Masked(dir + L"err.log"),
              "[T] [ERROR] : zero -- error:0\n"
              "[T] [ERROR] : denied -- error:5\n"
              "[T] [ERROR] : poison -- error:3735928559\n");
}

TEST_F(LoggerFile, TextIsUtf8WithoutByteOrderMarkAndBadSurrogatesBecomeReplacements)
{
    Logger log(LogMode::File, 2);
    log.Configure(dir, L"", L"utf8.log");
    log.Open();
    log.Info(L"Gr\u00FC\u00DFe \u0416 \u65E5\u672C");
    // A valid surrogate pair for U+1F600, which must come out as one four-byte sequence, not as
    // two replacements.
    log.Info(L"smile \xD83D\xDE00!");
    log.Info(L"lone \xD800 high");
    log.Info(L"lone \xDC00 low");
    // Both halves are present but in the wrong order, so each counts as lone and yields its own
    // replacement, EF BF BD.
    log.Info(L"swapped \xDE00\xD83D");
    // Shows that bad text in earlier lines does not stop later ones from being written.
    log.Info(L"after");
    std::string bytes = ReadFileBytes(dir + L"utf8.log");
    // A file of fewer than three bytes would pass the next check without proving anything.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // The literal is split after \x9F because the e that follows would otherwise be read as a
    // further hex digit.
    EXPECT_EQ(MaskLogTimestamps(bytes),
              "[T] [INFO]  : Gr\xC3\xBC\xC3\x9F" "e \xD0\x96 \xE6\x97\xA5\xE6\x9C\xAC\n"
              "[T] [INFO]  : smile \xF0\x9F\x98\x80!\n"
              "[T] [INFO]  : lone \xEF\xBF\xBD high\n"
              "[T] [INFO]  : lone \xEF\xBF\xBD low\n"
              "[T] [INFO]  : swapped \xEF\xBF\xBD\xEF\xBF\xBD\n"
              "[T] [INFO]  : after\n");
}

TEST_F(LoggerFile, BannerNamesThePathAndTheEndLineClosesTheFile)
{
    std::wstring path;
    {
        Logger log(LogMode::File, 2);
        log.Configure(dir, L"Motherboard Utility", L"UI.log");
        log.Open();
        ASSERT_TRUE(log.HasOutput());
        // Copied now because the file is read after the logger is gone.
        path = log.LogPath();
        EXPECT_EQ(path, dir + L"Motherboard Utility\\UI.log");
        log.WriteStartBanner();
        log.Info(L"UI started");
    }
    EXPECT_EQ(Masked(path), "[T] [INFO]  : >>> Logging started\n"
                            "[T] [INFO]  : Log path: " + Narrow(path) + "\n"
                            "[T] [INFO]  : UI started\n"
                            "[T] [INFO]  : <<< Logging ended\n");
}

TEST_F(LoggerFile, AtVerbosityOneTheBannerAndInfoLinesAreAbsent)
{
    {
        // The start banner and the closing line are both info lines, so at verbosity 1 only the
        // warning remains.
        Logger log(LogMode::File, 1);
        log.Configure(dir, L"", L"quiet.log");
        log.Open();
        log.WriteStartBanner();
        log.Info(L"info");
        log.Warn(L"warn");
    }
    EXPECT_EQ(Masked(dir + L"quiet.log"), "[T] [WARN]  : warn\n");
}

// Serves only as a template argument: a distinct tag makes a distinct OwnerSlot type.
struct TwoLoggersTag {};

TEST_F(LoggerFile, ASecondLoggerOnTheSamePathLeavesOnlyItsOwnLines)
{
    using Slot = OwnerSlot<Logger, TwoLoggersTag>;
    Logger& first = Slot::Emplace(LogMode::File, 2);
    first.Configure(dir, L"", L"twice.log");
    first.Open();
    first.Info(L"first run");

    // Emplacing into the same slot must end the first logger before the second one opens, since an
    // open log refuses other writers. The reference first must not be used from here on.
    Logger& second = Slot::Emplace(LogMode::File, 2);
    second.Configure(dir, L"", L"twice.log");
    second.Open();
    ASSERT_TRUE(second.HasOutput()) << "the first logger still held the file";
    second.Info(L"second run");
    // Opening replaced the old contents, including the closing line of the first logger.
    EXPECT_EQ(Masked(dir + L"twice.log"), "[T] [INFO]  : second run\n");
    // The slot is not tied to this scope, so the logger has to be ended here, before TearDown
    // removes the folder.
    Slot::Clear();
}

TEST_F(LoggerFile, FileIsCompleteWhileOpenAndSharedForReadingOnly)
{
    Logger log(LogMode::File, 2);
    log.Configure(dir, L"", L"live.log");
    log.Open();
    log.Info(L"one");
    log.Info(L"two");
    // No flush or close comes before this read: a line is in the file once its call has returned.
    EXPECT_EQ(Masked(dir + L"live.log"), "[T] [INFO]  : one\n[T] [INFO]  : two\n");

    // The logger holds write access, so a reader that does not share writing is refused.
    ::SetLastError(0xDEADBEEF);
    UniqueFile strict(::CreateFileW((dir + L"live.log").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(strict);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // And nobody may write beside it.
    UniqueFile writer(::CreateFileW((dir + L"live.log").c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    0, nullptr));
    // This request offers every kind of sharing, so the refusal comes from the share mode the
    // logger chose.
    EXPECT_FALSE(writer);
}

struct ConfigureCase {
    const char* name;
    const wchar_t* base;  // relative to the scratch folder; null for an empty base
    const wchar_t* sub;
    const wchar_t* file;
    const wchar_t* expected;  // relative to the scratch folder, or to TMP when base is null
};

// An empty base discards the subfolder and file name as well. Otherwise each part is judged alone:
// a bad subfolder is left out, while a bad or empty file name becomes LOG.log.
constexpr ConfigureCase kConfigureCases[] = {
    {"empty base uses the defaults", nullptr, L"sub", L"x.log", L"LOG.log"},
    {"subfolder with a backslash is ignored", L"b", L"s\\t", L"x.log", L"b\\x.log"},
    {"empty file name", L"b", L"", L"", L"b\\LOG.log"},
    {"file name with a backslash", L"b", L"", L"d\\x.log", L"b\\LOG.log"},
    {"base with its backslash is not doubled", L"b\\", L"s", L"x.log", L"b\\s\\x.log"},
    {"base without a backslash gets one", L"b", L"s", L"x.log", L"b\\s\\x.log"},
};

// Folder b has to exist beforehand, because a missing base sends the log to the fallback location.
TEST_F(LoggerFile, ConfigureRulesDecideTheFileThatOpenCreates)
{
    ::CreateDirectoryW((dir + L"b").c_str(), nullptr);
    for (const ConfigureCase& c : kConfigureCases) {
        // Lives for one row only, so rows that lead to the same file, such as the last two, can
        // open it in turn.
        Logger log(LogMode::File, 2);
        log.Configure(c.base ? dir + c.base : L"", c.sub, c.file);
        log.Open();
        std::wstring expected = (c.base ? dir : temp) + c.expected;
        EXPECT_EQ(Narrow(log.LogPath()), Narrow(expected)) << c.name;
        log.Info(L"here");
        EXPECT_NE(ReadFileBytes(expected).find("here"), std::string::npos) << c.name;
    }
}

TEST_F(LoggerFile, AFolderThatCannotBeCreatedFallsBackToTheTemporaryDirectory)
{
    Logger log(LogMode::File, 2);
    // The base does not exist, so the subfolder cannot be created in it. The fallback replaces the
    // file name too: LOG.log, not UI.log.
    log.Configure(dir + L"missing-base", L"logs", L"UI.log");
    log.Open();
    EXPECT_EQ(Narrow(log.LogPath()), Narrow(temp + L"LOG.log"));
    log.Info(L"fallback");
    EXPECT_EQ(Masked(temp + L"LOG.log"), "[T] [INFO]  : fallback\n");
}

TEST_F(LoggerFile, AFileWhereTheFolderShouldBeDropsEveryLineSilently)
{
    // A plain file takes the name that the subfolder needs.
    ASSERT_TRUE(WriteFileBytes(dir + L"logs", "not a folder"));
    {
        Logger log(LogMode::File, 3);
        log.Configure(dir, L"logs", L"UI.log");
        log.Open();
        // 183 counts as "already exists", so the path stays and the file cannot be made.
        EXPECT_EQ(Narrow(log.LogPath()), Narrow(dir + L"logs\\UI.log"));
        EXPECT_FALSE(log.HasOutput());
        log.WriteStartBanner();
        log.Error(L"dropped");
    }
    EXPECT_EQ(ReadFileBytes(dir + L"logs"), "not a folder");
    // The fallback depends on the folder step failing, not on the file failing to open, so nothing
    // appears here.
    EXPECT_FALSE(FileExists(temp + L"LOG.log"));
}

TEST(LoggerOtherModes, AnUnknownModeOpensNothingAndDropsLines)
{
    std::wstring dir = MakeScratchDirectory(L"logger-mode");
    {
        Logger log(static_cast<LogMode>(7), 3);
        log.Configure(dir, L"sub", L"x.log");
        log.Open();
        EXPECT_FALSE(log.HasOutput());
        log.Info(L"dropped");
    }
    // Even the subfolder is not created, so an unknown mode leaves no trace on disk.
    EXPECT_FALSE(DirectoryExists(dir + L"sub"));
    EXPECT_FALSE(FileExists(dir + L"x.log"));
    RemoveTree(dir);
}

TEST(LoggerTimestamp, HasTheFixedShape)
{
    std::string stamp = Narrow(FormatTimestamp());
    // regex_match must cover the whole string, so extra characters at either end fail. A dash, not
    // a space, joins date and time.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d{2}-\d{2}-\d{2}:\d{2}:\d{2})"))) << stamp;
}

// The console's standard output belongs to the process: the logger borrows it, so neither
// a second Open nor the end of the logger may close it.
TEST(LoggerConsole, NeverClosesTheStandardOutputItBorrows)
{
    // GetHandleInformation fails for a closed handle, so it tests the handle without writing to
    // it.
    auto isOpen = [](HANDLE handle) {
        DWORD flags = 0;
        return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetHandleInformation(handle, &flags);
    };
    // Declared outside the block so the same handle can be tested after the logger has ended.
    HANDLE output = nullptr;
    {
        Logger logger(LogMode::Console, 2);
        logger.Open();
        output = ::GetStdHandle(STD_OUTPUT_HANDLE);
        ASSERT_TRUE(isOpen(output)) << "expected a standard output after Open";
        logger.Open();
        EXPECT_TRUE(isOpen(output)) << "expected the standard output to survive a second Open";
        EXPECT_TRUE(logger.HasOutput());
    }
    EXPECT_TRUE(isOpen(output)) << "expected the standard output to survive the logger";
}

}  // namespace
