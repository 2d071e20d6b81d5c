/*
 * Runs CheckOs and the diagnosis on small catalogs written to a scratch folder and compares
 * statuses, reasons, warnings and exact texts. Catalog and Item build the XML, the fixture's
 * Verdict writes it and has it judged, and Reasons and Codes flatten the lists into one string, so
 * that a single comparison covers content, order and number. The texts are part of what is tested,
 * so a change of wording in the checker has to be repeated here.
 */
#include <gtest/gtest.h>

#include "catalogcheck/CatalogCheck.h"
#include "catalogcheck/CatalogDiagnosis.h"
#include "common/Logger.h"
#include "common/Utf.h"
#include "tests/support/TestSupport.h"
#include "update/VarnexTidewireDownloader.h"

using namespace testing_support;

namespace {

// 64 hexadecimal digits in lower case. The hash cases below are made from it by adding, dropping
// or replacing a character.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The catalog where the engine's ParseCatalog expects it: downloadDir + "Quillon\Tidewire.xml".
class Check : public ::testing::Test {
protected:
    // The Quillon subfolder has to exist before Write puts the catalog there, and the logger is
    // opened here because CheckOs needs one.
    void SetUp() override
    {
        dir = MakeScratchDirectory(L"catalogcheck");
        ::CreateDirectoryW((dir + L"Quillon").c_str(), nullptr);
        logger.Configure(dir, L"", L"engine.log");
        logger.Open();
    }
    void TearDown() override { RemoveTree(dir); }

    std::wstring Write(std::string_view xml)
    {
        std::wstring path = dir + L"Quillon\\Tidewire.xml";
        EXPECT_TRUE(WriteFileBytes(path, xml));
        return path;
    }

    // The catalog reaches CheckOs twice: as the view read from the file and through dir, below
    // which the same file lies. Each call writes the file anew, so a test may judge several
    // catalogs in turn.
    OsVerdict Verdict(std::string_view xml, const std::wstring& os)
    {
        return CheckOs(ReadCatalogView(Write(xml)), dir, os, logger);
    }

    std::wstring dir;
    Logger logger{LogMode::File, 3};
};

// URL="S" names the child element that holds the base address; the text of a File is appended to
// it to form the target's URL.
std::string Catalog(std::string_view items)
{
    return "<Tidewire><Download URL=\"S\"><S>https://dl.example/</S></Download><Utility>" + std::string(items) +
           "</Utility></Tidewire>";
}

// Gives an item that is complete but for its files, so a test states only what it is about.
// FileExecute holds a blank and a subfolder on purpose.
std::string Item(std::string_view files, std::string_view hash = kDigest, std::string_view title = "Quillon")
{
    return "<I Title=\"" + std::string(title) + "\" Version=\"2.1\"><HASH>" + std::string(hash) +
           "</HASH><FileExecute>Setup Files\\QLNSetup.exe</FileExecute><FileParameter>/s</FileParameter>" +
           std::string(files) + "</I>";
}

// Each entry ends in a blank, the last one too, so expected strings must end in one as well.
std::string Reasons(const OsVerdict& v)
{
    std::string text;
    for (const PassedOver& p : v.passedOver) text += std::to_string(p.position) + ":" + ReasonName(p.reason) + " ";
    return text;
}

std::string Codes(const OsVerdict& v)
{
    std::string text;
    for (const CheckWarning& w : v.warnings) text += w.code + " ";
    return text;
}

TEST_F(Check, ReasonsComeFromTheSelectionAtCatalogPositions)
{
    // Positions count all children of Utility from 0, other products included. Brevlin at 0 is not
    // listed as passed over because it is not the product's. The item at 3 does offer Win11 but is
    // dropped for its File without an OS. The item at 4 wins with its second file, index 1, and
    // the one at 5 is never reached.
    const std::string xml = Catalog("<Other Title=\"Brevlin\"/>" +
                                    std::string("<I Title=\"Quillon\"><FileParameter>/s</FileParameter></I>") +
                                    Item("<File OS=\"Win10\">10.zip</File>") +
                                    Item("<File OS=\"Win11\">a.zip</File><File>x.zip</File>") +
                                    Item("<File OS=\"Win10\">b.zip</File><File OS=\"Win11\">c.zip</File>") +
                                    Item("<File OS=\"Win11\">d.zip</File>"));
    OsVerdict v = Verdict(xml, L"Win11");
    EXPECT_EQ(v.downloaderStatus, DownloaderStatus::PhaseCompleted);
    EXPECT_FALSE(v.engineStatus);
    ASSERT_TRUE(v.target);
    EXPECT_EQ(v.target->position, 4u);
    EXPECT_EQ(v.target->file, 1u);
    EXPECT_EQ(v.target->url, "https://dl.example/c.zip");
    EXPECT_EQ(v.target->fileExecute, "Setup Files\\QLNSetup.exe");
    EXPECT_EQ(v.target->version, "2.1");
    EXPECT_EQ(Reasons(v), "1:missing-file-execute 2:no-file-for-os 3:file-without-os 5:not-consulted ");
    // Index 1 in the list is the item at position 2, as the list begins with position 1.
    EXPECT_EQ(v.passedOver[1].text,
              "no File for OS \"Win11\" (the match is exact, letter case included); it offers \"Win10\"");
    EXPECT_EQ(v.passedOver[3].text, "never looked at: the item at position 4 decided first");
    EXPECT_EQ(Codes(v), "");
}

TEST_F(Check, ADisabledFirstMatchDecidesWithStatus16)
{
    // The second item would serve the OS, yet the disabled file in the first one ends the search,
    // so there is no target and the second is not consulted.
    OsVerdict v = Verdict(Catalog(Item("<File OS=\"W\" Enable=\"false\">a.zip</File>") + Item("<File OS=\"W\">b.zip</File>")),
                          L"W");
    EXPECT_EQ(v.downloaderStatus, DownloaderStatus::UtilityDisabled);
    EXPECT_EQ(v.engineStatus, 9);
    EXPECT_FALSE(v.target);
    EXPECT_EQ(Reasons(v), "0:file-disabled 1:not-consulted ");
}

TEST_F(Check, WarnsOfTitlesInAnotherCaseAndOfHashesThatCannotMatch)
{
    struct HashCase {
        std::string hash;
        const char* codes;
        // Part of the warning's text, or empty when the text is not checked.
        const char* defect;
    };
    // Upper case is accepted because the digest is compared without regard to case. The case with
    // "g" keeps the length at 64, so that only the character can be at fault; dropping one digit
    // leaves 63.
    const HashCase cases[] = {
        {kDigest, "", ""},
        {"9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08", "", ""},
        {kDigest + "\n", "hash-format ", "(it holds a line break)"},
        {" " + kDigest, "hash-format ", "(it holds a blank)"},
        {kDigest.substr(1), "hash-format ", "(it has 63 characters)"},
        {"g" + kDigest.substr(1), "hash-format ", "(it holds a character that is not a hexadecimal digit)"},
        {"", "hash-missing ", ""},
    };
    for (const HashCase& c : cases) {
        OsVerdict v = Verdict(Catalog(Item("<File OS=\"W\">a.zip</File>", c.hash)), L"W");
        EXPECT_EQ(Codes(v), c.codes) << c.hash;
        EXPECT_EQ(v.downloaderStatus, DownloaderStatus::PhaseCompleted) << "a warning changes no verdict: " << c.hash;
        // Looks at the first character: an empty string means there is no defect to look for, and
        // for a clean hash warnings[0] would not exist.
        if (*c.defect) {
            EXPECT_NE(v.warnings[0].text.find(c.defect), std::string::npos) << v.warnings[0].text;
        }
    }

    // Neither item has the exact title, so no product item is left and the catalog is invalid.
    // Only the first earns title-case.
    OsVerdict v = Verdict(Catalog(Item("<File OS=\"W\">a.zip</File>", kDigest, "QUILLON") +
                                  Item("<File OS=\"W\">b.zip</File>", kDigest, "Quillon ")),
                          L"W");
    EXPECT_EQ(v.downloaderStatus, DownloaderStatus::CatalogInvalid);
    EXPECT_EQ(Codes(v), "title-case no-product-item ") << "a trailing blank is another title, not another case";
    EXPECT_EQ(v.warnings[0].text,
              "the item at position 0 has the title \"QUILLON\"; the engine takes only items titled exactly "
              "\"Quillon\" and ignores it");
}

TEST_F(Check, OsNamesAreThoseOfTheProductItemsInCatalogOrder)
{
    // The first item is titled in lower case and does not count, so Win11 comes last, from the
    // final item. The empty OS and the repeated Win10 are dropped, while Win7 is kept although its
    // item has no FileExecute.
    CatalogView view = ReadCatalogView(Write(Catalog(
        Item("<File OS=\"Win11\">a</File><File OS=\"Win10\">b</File>", kDigest, "quillon") +
        Item("<File OS=\"Win10\">a</File><File OS=\"\">c</File><File OS=\"Win10\">d</File>") +
        "<I Title=\"Quillon\"><File OS=\"Win7\">e</File></I>" + Item("<File OS=\"Win11\">f</File>"))));
    EXPECT_EQ(ProductOsNames(view.items), (std::vector<std::wstring>{L"Win10", L"Win7", L"Win11"}));
}

TEST_F(Check, SaysWhyTheParserFoundNoItem)
{
    struct DiagnosisCase {
        std::string xml;
        const wchar_t* text;
    };
    // Apart from the first two, each catalog gets one stage further than the one before: root,
    // Download, its URL attribute, the element it names, the base address, the items.
    const DiagnosisCase cases[] = {
        {"", L"the catalog is empty (0 bytes)"},
        {"<html><body>Server Error</body>", L"the catalog is not XML ("},
        {"<Other/>", L"no root element Tidewire (the root is Other)"},
        {"<Tidewire><Utility/></Tidewire>", L"Tidewire has no Download element"},
        {"<Tidewire><Download><S>u</S></Download></Tidewire>", L"the Download element has no URL attribute"},
        {"<Tidewire><Download URL=\"T\"><S>u</S></Download></Tidewire>", L"Download names the server element T"},
        {"<Tidewire><Download URL=\"S\"><S/></Download></Tidewire>", L"the base URL in Download/S is empty"},
        {"<Tidewire><Download URL=\"S\"><S>u</S></Download><Utility/></Tidewire>", L"the catalog holds no item"},
    };
    for (const DiagnosisCase& c : cases) {
        std::wstring text = DiagnoseEmptyCatalog(Write(c.xml));
        // Compared as a beginning only, since some texts go on with details, such as what follows
        // the bracket after "not XML".
        EXPECT_EQ(text.find(c.text), 0u) << c.xml << "\n" << Narrow(text);
        // Whatever the diagnosis says, the verdict is the same for all of them: an invalid catalog
        // and a single warning.
        OsVerdict v = Verdict(c.xml, L"W");
        EXPECT_EQ(v.downloaderStatus, DownloaderStatus::CatalogInvalid) << c.xml;
        EXPECT_EQ(Codes(v), "catalog-unusable ") << c.xml;
    }
}

}  // namespace
