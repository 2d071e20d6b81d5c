/*
 * Runs VarnexTidewireDownloader::ParseCatalog on catalogs placed in its work folder and checks
 * what it leaves behind: return value, status, targetInfo, selectionRecord and log. The expected
 * path is that items titled Quillon are dumped to the log and then taken in catalog order.
 * Malformed ones are passed over with an error line, and so, without one, are those that have no
 * file for the OS. The first matching file ends the selection, even when it is disabled. A catalog
 * must be in place before the call, since ParseCatalog reads it from CatalogPath.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "common/Utf.h"
#include "tests/support/TestSupport.h"
#include "update/CatalogSelection.h"
#include "update/VarnexTidewireDownloader.h"
#include "update/tests/UpdateTestSupport.h"

using namespace testing_support;
using namespace update_testing;

namespace {

// The selection reads the catalog that the catalog download left in the work folder.
class Selection : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeScratchDirectory(L"selection"); }
    void TearDown() override { RemoveTree(dir); }

    // Board and Quillon are fixed here, so a test varies only the catalog and the OS name. The
    // title Quillon has to agree with the one that Item writes, or no built item would count as a
    // product item. The caller keeps the log, because it reads the text after the run.
    std::unique_ptr<VarnexTidewireDownloader> WithCatalog(std::string_view xml, std::wstring os, TestLog& log)
    {
        // The result of creating the folder is ignored: a folder that already exists does no harm,
        // and any other failure shows up in the checked write that follows.
        auto downloader = std::make_unique<VarnexTidewireDownloader>(L"Board", std::move(os), dir, L"Quillon", log.Get());
        ::CreateDirectoryW(downloader->WorkFolder().c_str(), nullptr);
        EXPECT_TRUE(WriteFileBytes(downloader->CatalogPath(), xml));
        return downloader;
    }

    // The log lines expected ahead of the item dump. They are built for each downloader because
    // the catalog path depends on the scratch directory. A run that finds no catalog file stops
    // before the third line, so that test spells out its own two.
    std::string Preamble(const VarnexTidewireDownloader& d)
    {
        return Info("Parse Tidewire started") + Secret("Tidewire XML path: " + Narrow(d.CatalogPath())) +
               Info("Getting Quillon info...");
    }

    std::wstring dir;
};

std::string Catalog(std::string_view items)
{
    return "<Tidewire><Download URL=\"S\"><S>https://dl.example/</S></Download><Utility>" + std::string(items) +
           "</Utility></Tidewire>";
}

// A well-formed product item with the given files.
std::string Item(std::string_view name, std::string_view files, std::string_view hash = "h",
                 std::string_view parameter = "/s")
{
    // The defaults make an item that can be chosen. An empty parameter makes it malformed, while
    // an empty hash doesn't, and with empty files it is well-formed but matches no OS.
    return "<" + std::string(name) + " Title=\"Quillon\"><HASH>" + std::string(hash) +
           "</HASH><FileExecute>Setup.exe</FileExecute><FileParameter>" + std::string(parameter) +
           "</FileParameter>" + std::string(files) + "</" + std::string(name) + ">";
}

// Other has a different title and is missing from the dump. Broken lacks a FileParameter but is
// dumped all the same, so the dump comes from the title filter alone and not from the check for
// malformed items.
TEST_F(Selection, LogsTheItemDumpAndPicksTheFirstMatchingFile)
{
    TestLog log;
    auto d = WithCatalog(Catalog(R"(<Other Title="Brevlin"><FileExecute>x</FileExecute></Other>
<First Title="Quillon" Version="3.0" Date="2024/03/05"><HASH>AB12</HASH><FileExecute>bin\Setup.exe</FileExecute>
  <FileParameter>/quiet</FileParameter>
  <File OS="Win10" Version="1" Size="10">ten.zip</File><File OS="Win11" Version="2" Size="11">eleven.zip</File>
  <File OS="Win11" Version="3" Size="12">later.zip</File></First>
<Broken Title="Quillon"><FileExecute>y</FileExecute></Broken>)"),
                         L"Win11", log);

    EXPECT_TRUE(d->ParseCatalog());
    EXPECT_EQ(d->status, DownloaderStatus::DownloaderCreated) << "success leaves the status to the caller";
    // eleven.zip is the second file of First but the first for Win11; later.zip offers Win11 too
    // and is not considered.
    EXPECT_EQ(d->targetInfo.url, "https://dl.example/eleven.zip");
    EXPECT_EQ(d->targetInfo.fileExecute, "bin\\Setup.exe");
    EXPECT_EQ(d->targetInfo.fileParameter, "/quiet");
    EXPECT_EQ(d->targetInfo.hash, "AB12");
    // The whole log is compared, so an extra, missing or reordered line fails the test. No error
    // line is expected for Broken, because First decides before its turn comes. "Display version"
    // is the item's Version, "Dump ver" that of the file.
    EXPECT_EQ(log.Text(), Preamble(*d) + Info("\n[App Info]\n"
                                              "Title: Quillon\n"
                                              "Subtitle: First\n"
                                              "HASH: AB12\n"
                                              "Display version: 3.0\n"
                                              "Date: 2024/03/05\n"
                                              "Exec path: bin\\Setup.exe\n"
                                              "Exec param: /quiet\n"
                                              "    - file\n"
                                              "        OS: Win10\n"
                                              "        Dump ver: 1\n"
                                              "        Size: 10\n"
                                              "    - file\n"
                                              "        OS: Win11\n"
                                              "        Dump ver: 2\n"
                                              "        Size: 11\n"
                                              "    - file\n"
                                              "        OS: Win11\n"
                                              "        Dump ver: 3\n"
                                              "        Size: 12\n"
                                              "Title: Quillon\n"
                                              "Subtitle: Broken\n"
                                              "HASH: \n"
                                              "Display version: \n"
                                              "Date: \n"
                                              "Exec path: y\n"
                                              "Exec param: \n") +
                              Info("QLN OS requirement met: Win11") + Info("Target QLN download info got") +
                              Info("Target QLN download info got from Tidewire") + Info("Parse Tidewire ended"));
}

// Where no target is expected, url is the empty string, which also checks that a failed selection
// leaves no URL behind.
struct OutcomeCase {
    const char* name;
    std::string items;
    const wchar_t* os;
    int32_t status;     // DownloaderStatus::DownloaderCreated: success
    const char* url;    // the chosen file, on success
    int malformed;      // "App info incorrect in Tidewire" lines
    int matched;        // "QLN OS requirement met: " lines
};

// An item is checked as a whole before its files are matched. In the case of the file without OS,
// a.zip would fit W, but x.zip beside it spoils item A, so b.zip of item B is chosen with one
// malformed line and one match.
TEST_F(Selection, TheFirstWellFormedItemWithAMatchingFileDecides)
{
    // A disabled match still counts as a match and ends the search: with a.zip disabled, b.zip of
    // the next item is not taken and the status is UtilityDisabled. In the last case the OS is a
    // lone surrogate and the catalog holds the UTF-8 bytes of U+FFFD. A conversion that put the
    // replacement character in place of bad input would make the two equal, and the file would
    // wrongly be chosen.
    const OutcomeCase cases[] = {
        {"two items offer the system: the first wins", Item("A", "<File OS=\"W\">a.zip</File>") +
                                                           Item("B", "<File OS=\"W\">b.zip</File>"),
         L"W", DownloaderStatus::DownloaderCreated, "https://dl.example/a.zip", 0, 1},
        {"first match disabled, a later item enabled",
         Item("A", "<File OS=\"W\" Enable=\"false\">a.zip</File>") + Item("B", "<File OS=\"W\">b.zip</File>"), L"W",
         DownloaderStatus::UtilityDisabled, "", 0, 1},
        {"the first matching file of an item decides, disabled",
         Item("A", "<File OS=\"W\" Enable=\"false\">a.zip</File><File OS=\"W\">a2.zip</File>"), L"W",
         DownloaderStatus::UtilityDisabled, "", 0, 1},
        {"only other systems", Item("A", "<File OS=\"X\">a.zip</File>"), L"W", DownloaderStatus::CatalogInvalid, "", 0, 0},
        {"empty FileParameter is malformed",
         Item("A", "<File OS=\"W\">a.zip</File>", "h", "") + Item("B", "<File OS=\"W\">b.zip</File>"), L"W",
         DownloaderStatus::DownloaderCreated, "https://dl.example/b.zip", 1, 1},
        {"a file without OS makes the whole item malformed",
         Item("A", "<File OS=\"W\">a.zip</File><File>x.zip</File>") + Item("B", "<File OS=\"W\">b.zip</File>"),
         L"W", DownloaderStatus::DownloaderCreated, "https://dl.example/b.zip", 1, 1},
        {"a file with empty text still has a URL (the base)", Item("A", "<File OS=\"W\"></File>"), L"W",
         DownloaderStatus::DownloaderCreated, "https://dl.example/", 0, 1},
        {"the OS differs in case", Item("A", "<File OS=\"Win11\">a.zip</File>"), L"WIN11", DownloaderStatus::CatalogInvalid, "", 0, 0},
        {"the OS differs by a space", Item("A", "<File OS=\"Win11 \">a.zip</File>"), L"Win11", DownloaderStatus::CatalogInvalid, "", 0,
         0},
        {"an item without files never matches", Item("A", "") + Item("B", "<File OS=\"W\">b.zip</File>"), L"W",
         DownloaderStatus::DownloaderCreated, "https://dl.example/b.zip", 0, 1},
        {"empty HASH can be chosen", Item("A", "<File OS=\"W\">a.zip</File>", ""), L"W", DownloaderStatus::DownloaderCreated,
         "https://dl.example/a.zip", 0, 1},
        {"only malformed items", Item("A", "<File OS=\"W\">a.zip</File>", "h", "") + "<B Title=\"Quillon\"/>", L"W",
         DownloaderStatus::CatalogInvalid, "", 2, 0},
        {"no product item", "<A Title=\"quillon\"><FileExecute>x</FileExecute></A>", L"W", DownloaderStatus::CatalogInvalid, "", 0, 0},
        {"non-ASCII OS names match byte for byte", Item("A", "<File OS=\"Windows \xC3\xA9\">a.zip</File>"),
         L"Windows \u00E9", DownloaderStatus::DownloaderCreated, "https://dl.example/a.zip", 0, 1},
        {"an OS name that is not valid UTF-16 matches nothing", Item("A", "<File OS=\"\xEF\xBF\xBD\">a.zip</File>"),
         L"\xD800", DownloaderStatus::CatalogInvalid, "", 0, 0},
    };
    for (const OutcomeCase& c : cases) {
        TestLog log;
        auto d = WithCatalog(Catalog(c.items), c.os, log);
        bool result = d->ParseCatalog();
        std::string text = log.Text();
        // Success is recognised by the status staying at DownloaderCreated, the value it had
        // before the call, so the same field serves to derive the expected return value.
        EXPECT_EQ(result, c.status == DownloaderStatus::DownloaderCreated) << c.name;
        EXPECT_EQ(d->status, c.status) << c.name;
        EXPECT_EQ(d->targetInfo.url, c.url) << c.name;
        // Counts occurrences in the snapshot of the log taken above, which is why ParseCatalog has
        // to run before text is filled. Moving on by one after each hit keeps the loop from
        // finding the same place again.
        auto count = [&](const std::string& line) {
            int n = 0;
            for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count(Error("App info incorrect in Tidewire")), c.malformed) << c.name << "\n" << text;
        // Only the start of the line is searched for, since the OS name that follows it differs
        // from case to case.
        EXPECT_EQ(count("QLN OS requirement met: "), c.matched) << c.name << "\n" << text;
        if (c.status == DownloaderStatus::UtilityDisabled) {
            EXPECT_NE(text.find(Warn("BIOS Wpbt will be turned off")), std::string::npos) << c.name;
            EXPECT_FALSE(d->targetInfo.IsPresent()) << c.name << ": nothing of a disabled file is taken";
        }
        if (c.status == DownloaderStatus::CatalogInvalid) {
            std::string last = Info("No valid QLN info found in Tidewire");
            // The min keeps the start position from wrapping around: sizes are unsigned, and a log
            // shorter than the expected line would otherwise give a huge offset and make substr
            // throw. With it, the whole short log is compared and the test fails with a readable
            // message.
            EXPECT_EQ(text.substr(text.size() - std::min(text.size(), last.size())), last) << c.name;
        }
    }
}

// Both failures end in the same status and differ in the log. A missing file stops the run with an
// error line, while a file that yields no items goes on through an empty dump to the usual closing
// line.
TEST_F(Selection, AMissingOrUnusableCatalogEndsWithStatus15)
{
    TestLog missingLog;
    // Built directly, because WithCatalog would put a file in place.
    VarnexTidewireDownloader missing(L"Board", L"W", dir, L"Quillon", missingLog.Get());
    EXPECT_FALSE(missing.ParseCatalog());
    EXPECT_EQ(missing.status, DownloaderStatus::CatalogInvalid);
    EXPECT_EQ(missingLog.Text(), Info("Parse Tidewire started") +
                                     Secret("Tidewire XML path: " + Narrow(missing.CatalogPath())) +
                                     Error("Tidewire xml not found"));

    TestLog log;
    // Without a Download element there is no base URL, so the parser returns an empty list.
    auto unusable = WithCatalog("<Tidewire><Utility/></Tidewire>", L"W", log);
    EXPECT_FALSE(unusable->ParseCatalog());
    EXPECT_EQ(unusable->status, DownloaderStatus::CatalogInvalid);
    EXPECT_EQ(log.Text(),
              Preamble(*unusable) + Info("\n[App Info]\n") + Info("No valid QLN info found in Tidewire"));
}

// The three texts are broken in different ways: \xFF is never valid, \xC3 lacks its second byte,
// and \xE2\x82 is a three-byte character cut short. Each gives exactly one replacement character
// in the log, the two-byte fragment included.
TEST_F(Selection, CatalogTextThatIsNotUtf8IsDumpedWithReplacementCharacters)
{
    TestLog log;
    auto d = WithCatalog(Catalog("<A Title=\"Quillon\" Version=\"v\xFF\" Date=\"\xC3\"><FileExecute>e</FileExecute>"
                                 "<FileParameter>p</FileParameter><File OS=\"W\xE2\x82\">a.zip</File></A>"),
                         L"W", log);
    // The stray bytes after the W keep the file's OS from being equal to "W", so the item is
    // well-formed but nothing matches.
    EXPECT_FALSE(d->ParseCatalog());
    std::string text = log.Text();
    EXPECT_NE(text.find("Display version: v\xEF\xBF\xBD\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Date: \xEF\xBF\xBD\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        OS: W\xEF\xBF\xBD\n"), std::string::npos) << text;
    EXPECT_EQ(d->status, DownloaderStatus::CatalogInvalid);
}

// Takes whole groups rather than items, because positions count on across group borders and a
// single Utility group couldn't show that.
struct RecordCase {
    const char* name;
    std::string groups;  // the root's children after Download
    const wchar_t* os;
    std::vector<ItemDecision> record;
};

// Turns a record into text, so that one comparison covers length, order and all four values, and a
// failure prints both sides readably. Outcome and defect appear as their numbers. A field added to
// ItemDecision has to be added here too, or differences in it go unnoticed.
std::string Describe(const std::vector<ItemDecision>& record)
{
    std::string text;
    for (const ItemDecision& d : record)
        text += "{" + std::to_string(d.position) + ", outcome " + std::to_string(static_cast<int>(d.outcome)) +
                ", defect " + std::to_string(static_cast<int>(d.defect)) + ", file " + std::to_string(d.file) + "} ";
    return text;
}

// In the first case the items are numbered B 0, A 1, P 2, Other 3, X 4, U 5, C 6 and L 7. B and
// Other have other titles, so they get no entry but still use up positions 0 and 3. C is chosen
// with file 1, as its file 0 is for X. L comes after the decision and is NotConsulted.
TEST_F(Selection, RecordsWhatItMadeOfEveryProductItemAtItsCatalogPosition)
{
    using O = ItemOutcome;
    using D = ItemDefect;
    const std::string w = "<File OS=\"W\">w.zip</File>";
    // An entry that picks no file also carries file 0, so the index means something only together
    // with the outcome.
    const RecordCase cases[] = {
        {"malformed items, one without a file for the OS, then the choice, then one not consulted",
         "<Bios><B Title=\"Board\"/></Bios><Utility>" +
             std::string("<A Title=\"Quillon\"><FileParameter>/s</FileParameter>" + w + "</A>") +
             Item("P", w, "h", "") + "<Other Title=\"quillon\"/>" + Item("X", "<File OS=\"X\">x.zip</File>") +
             Item("U", "<File OS=\"W\">u.zip</File><File>n.zip</File>") + "</Utility><Drivers>" +
             Item("C", "<File OS=\"X\">x.zip</File>" + w + w) + Item("L", w) + "</Drivers>",
         L"W",
         {{1, O::Malformed, D::MissingFileExecute, 0},
          {2, O::Malformed, D::MissingFileParameter, 0},
          {4, O::NoFileForOs, D::None, 0},
          {5, O::Malformed, D::FileWithoutOs, 0},
          {6, O::Chosen, D::None, 1},
          {7, O::NotConsulted, D::None, 0}}},
        {"the first matching file decides, a later disabled one is never looked at",
         "<Utility>" + Item("A", "<File OS=\"W\">a.zip</File><File OS=\"W\" Enable=\"false\">b.zip</File>", "h") +
             "</Utility>",
         L"W", {{0, O::Chosen, D::None, 0}}},
        {"disabled", "<Utility>" + Item("A", "<File OS=\"W\" Enable=\"false\">a.zip</File>") + Item("B", w) + "</Utility>",
         L"W", {{0, O::FileDisabled, D::None, 0}, {1, O::NotConsulted, D::None, 0}}},
        {"nothing for the OS", "<Utility>" + Item("A", w) + Item("B", "") + "</Utility>", L"V",
         {{0, O::NoFileForOs, D::None, 0}, {1, O::NoFileForOs, D::None, 0}}},
        {"no product item", "<Utility><A Title=\"QUILLON\"/></Utility>", L"W", {}},
    };
    for (const RecordCase& c : cases) {
        TestLog log;
        auto d = WithCatalog("<Tidewire><Download URL=\"S\"><S>https://dl.example/</S></Download>" + c.groups +
                                 "</Tidewire>",
                             c.os, log);
        // The return value is left aside here, since the cases cover successful and failed
        // selections alike and only the record is compared.
        d->ParseCatalog();
        EXPECT_EQ(Describe(d->selectionRecord), Describe(c.record)) << c.name;
    }
}

TEST_F(Selection, RecordStartsAfreshOnEveryParse)
{
    TestLog log;
    auto d = WithCatalog(Catalog(Item("A", "<File OS=\"W\">a.zip</File>")), L"W", log);
    // The first run has to succeed and fill the record. Otherwise the empty record at the end
    // would prove nothing, hence the ASSERT_ macros.
    ASSERT_TRUE(d->ParseCatalog());
    ASSERT_EQ(d->selectionRecord.size(), 1u);
    ::DeleteFileW(d->CatalogPath().c_str());
    EXPECT_FALSE(d->ParseCatalog());
    EXPECT_TRUE(d->selectionRecord.empty()) << "no catalog, no record of an earlier one";
}

// A target left by an earlier call never decides a later selection.
TEST_F(Selection, ATargetOfAnEarlierCallIsClearedFirst)
{
    // Neither outcome stores a target of its own, so a target that is present after the call can
    // only be the one planted before it.
    const struct {
        const char* name;
        std::string items;
        std::int32_t status;
    } cases[] = {
        {"no matching file", Item("A", R"(<File OS="Win10">a.zip</File>)"), DownloaderStatus::CatalogInvalid},
        {"matching file disabled", Item("A", R"(<File OS="Win11" Enable="false">a.zip</File>)"),
         DownloaderStatus::UtilityDisabled},
    };
    for (const auto& c : cases) {
        TestLog log;
        auto d = WithCatalog(Catalog(c.items), L"Win11", log);
        // Planted directly in place of a real earlier run, with a host that occurs in no catalog
        // here.
        d->targetInfo = {"https://stale.example/QLN.zip", "Setup.exe", "/s", "AB"};
        EXPECT_FALSE(d->ParseCatalog()) << c.name;
        EXPECT_EQ(d->status, c.status) << c.name;
        EXPECT_FALSE(d->targetInfo.IsPresent()) << c.name << ": the earlier target survived";
    }
}

TEST(ItemDump, WithoutItemsIsOnlyTheHeader)
{
    // The header stands even without items, which is why the log of an unusable catalog still
    // shows it.
    EXPECT_EQ(FormatItemDump({}), "\n[App Info]\n");
}

}  // namespace
