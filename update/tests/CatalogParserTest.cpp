/*
 * Checks how ParseCatalogFile turns an XML catalog on disk into a list of CatalogItem, and how
 * FilterByTitle narrows such a list. The fixture tests hand catalog text to Parse, which writes it
 * to a file in a scratch directory and reads it back, so file access is exercised along with the
 * XML. WithGroups supplies a valid root and base URL, so that a test spells out just the groups it
 * is about; tests of the root or the Download element write the whole document themselves. An
 * unusable catalog shows up as an empty list, with nothing in the result to tell the causes apart.
 */
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "update/CatalogParser.h"

using namespace testing_support;

namespace {

// GoogleTest builds a new fixture object for each test, so no catalog is carried over from one
// test to the next. TearDown runs even when an ASSERT_ ends the test body early.
class Catalog : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeScratchDirectory(L"catalog"); }
    void TearDown() override { RemoveTree(dir); }

    // The loops call this again and again with the same path, so they rely on each write replacing
    // the earlier contents. The write is checked with EXPECT_TRUE because the ASSERT_ macros
    // return without a value and don't compile in a function that has a result.
    std::vector<CatalogItem> Parse(std::string_view xml)
    {
        // No separator is added here, so dir has to end in one. Otherwise the file would land
        // beside the scratch directory, where RemoveTree(dir) doesn't reach it.
        std::wstring path = dir + L"Tidewire.xml";
        EXPECT_TRUE(WriteFileBytes(path, xml));
        return ParseCatalogFile(path);
    }

    std::wstring dir;
};

// A catalog around the given groups, with its base URL under the child "S".
std::string WithGroups(std::string_view groups, std::string_view base = "https://dl.example/files/")
{
    // Both arguments are pasted in as raw markup. A base that contains & or < would have to be
    // escaped by the caller, or the whole catalog stops being well-formed.
    return "<?xml version=\"1.0\"?>\n<Tidewire>\n  <Download URL=\"S\"><S>" + std::string(base) + "</S></Download>\n" +
           std::string(groups) + "</Tidewire>\n";
}

struct UnusableCase {
    const char* name;
    const char* xml;
};

// Where the defect lies in the root or the Download element, the catalog still carries a Quillon
// item, so an empty list can't be put down to a lack of items. The absent child "C" stands beside
// two usable ones, A and B, which catches a parser that falls back to another child.
constexpr UnusableCase kUnusable[] = {
    {"empty file", ""},
    {"not XML", "this is not a catalog"},
    {"malformed XML", "<Tidewire><Download URL=\"S\"><S>u/</S></Download><Utility><I Title=\"Quillon\"></Utility>"},
    {"another root", "<Catalog><Download URL=\"S\"><S>u/</S></Download><Utility><I Title=\"Quillon\"/></Utility></Catalog>"},
    {"no Download", "<Tidewire><Utility><I Title=\"Quillon\"/></Utility></Tidewire>"},
    {"no URL attribute", "<Tidewire><Download><S>u/</S></Download><Utility><I Title=\"Quillon\"/></Utility></Tidewire>"},
    {"empty URL attribute",
     "<Tidewire><Download URL=\"\"><S>u/</S></Download><Utility><I Title=\"Quillon\"/></Utility></Tidewire>"},
    {"URL names an absent child",
     "<Tidewire><Download URL=\"C\"><A>a/</A><B>b/</B></Download><Utility><I Title=\"Quillon\"/></Utility></Tidewire>"},
    {"empty base URL", "<Tidewire><Download URL=\"S\"><S></S></Download><Utility><I Title=\"Quillon\"/></Utility></Tidewire>"},
    {"base URL element holds only an element",
     "<Tidewire><Download URL=\"S\"><S><X>u/</X></S></Download><Utility><I Title=\"Quillon\"/></Utility></Tidewire>"},
    {"only Download", "<Tidewire><Download URL=\"S\"><S>u/</S></Download></Tidewire>"},
};

TEST_F(Catalog, AnUnusableFileYieldsNoItems)
{
    for (const UnusableCase& c : kUnusable) {
        std::vector<CatalogItem> items = Parse(c.xml);
        EXPECT_TRUE(items.empty()) << c.name << ": expected no items, got " << items.size();
    }
    // Parse can't cover this case, since it creates the file before reading it.
    EXPECT_TRUE(ParseCatalogFile(dir + L"missing.xml").empty()) << "missing file";
}

TEST_F(Catalog, ReadsEveryFieldOfAnItem)
{
    std::vector<CatalogItem> items = Parse(WithGroups(R"(
  <Utility>
    <QLN Title="Quillon" Version="2.1" DriverId="77" Date="2024/03/05">
      <Description>The installer</Description>
      <HASH>abc123</HASH>
      <File OS="Win11" Version="2.1.0" Size="1234" Enable="true">x/p.zip</File>
      <File OS="Win10">y/q.zip</File>
      <FileExecute>setup\Setup.exe</FileExecute>
      <FileParameter>/s /v</FileParameter>
      <Unknown>ignored</Unknown>
    </QLN>
  </Utility>
)"));
    ASSERT_EQ(items.size(), 1u);
    const CatalogItem& item = items[0];
    EXPECT_EQ(item.category, CategoryUtility);
    EXPECT_EQ(item.elementName, "QLN");
    EXPECT_EQ(item.title, "Quillon");
    EXPECT_EQ(item.version, "2.1");
    EXPECT_EQ(item.driverId, "77");
    EXPECT_EQ(item.date, "2024/03/05");
    EXPECT_EQ(item.description, "The installer");
    EXPECT_EQ(item.hash, "abc123");
    // The raw string in the catalog holds a single backslash; it is doubled here just because this
    // is an ordinary literal.
    EXPECT_EQ(item.fileExecute, "setup\\Setup.exe");
    EXPECT_EQ(item.fileParameter, "/s /v");
    ASSERT_EQ(item.files.size(), 2u);
    EXPECT_EQ(item.files[0].os, "Win11");
    EXPECT_EQ(item.files[0].version, "2.1.0");
    EXPECT_EQ(item.files[0].size, "1234");
    EXPECT_EQ(item.files[0].url, "https://dl.example/files/x/p.zip");
    EXPECT_TRUE(item.files[0].enabled);
    EXPECT_EQ(item.files[1].os, "Win10");
    // The second File has neither Version nor Size. A missing attribute reads as an empty string
    // and doesn't cost the item its file.
    EXPECT_EQ(item.files[1].version, "");
    EXPECT_EQ(item.files[1].size, "");
    EXPECT_EQ(item.files[1].url, "https://dl.example/files/y/q.zip");
}

TEST_F(Catalog, ItemsComeInDocumentOrderWithTheCategoryOfTheirGroup)
{
    std::vector<CatalogItem> items = Parse(WithGroups(R"(
  <Bios><B1 Title="b"/></Bios>
  <Utility><U1 Title="u1"/><U2 Title="u2"/></Utility>
  <Download URL="S"><S>second/</S></Download>
  <Drivers><D1 Title="d"/></Drivers>
  <Tools><T1 Title="t"/></Tools>
)"));
    // The category follows from the name of the group element. Tools is none of Bios, Utility and
    // Drivers, so its item gets CategoryOther. If the second Download were read as a group, its
    // child S would turn up as a sixth item between U2 and D1.
    const struct {
        const char* element;
        int32_t category;
    } expected[] = {{"B1", CategoryBios}, {"U1", CategoryUtility}, {"U2", CategoryUtility},
                    {"D1", CategoryDrivers}, {"T1", CategoryOther}};
    // This must be an ASSERT_: the loop below runs to items.size() and would read past the end of
    // expected if the list were longer.
    ASSERT_EQ(items.size(), std::size(expected)) << "a second Download is skipped like the first";
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].elementName, expected[i].element) << "item " << i;
        EXPECT_EQ(items[i].category, expected[i].category) << expected[i].element;
    }
}

TEST_F(Catalog, TheUrlAttributeNamesTheChildThatHoldsTheBase)
{
    std::vector<CatalogItem> items = Parse(R"(<Tidewire>
  <Download URL="B"><A>https://a.example/</A><B>https://b.example/</B></Download>
  <Utility><I Title="Quillon"><File OS="W">p.zip</File></I></Utility>
</Tidewire>)");
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].files.size(), 1u);
    EXPECT_EQ(items[0].files[0].url, "https://b.example/p.zip");
}

// Base and path are joined as they stand, so the slash has to come from the catalog: "files" and
// "x/p.zip" give "filesx/p.zip".
TEST_F(Catalog, AFilePathIsAppendedToTheBaseWithoutASeparator)
{
    const struct {
        const char* name;
        const char* base;
        const char* url;
    } cases[] = {
        {"base with final slash", "https://dl.example/files/", "https://dl.example/files/x/p.zip"},
        {"base without final slash", "https://dl.example/files", "https://dl.example/filesx/p.zip"},
    };
    for (const auto& c : cases) {
        std::vector<CatalogItem> items =
            Parse(WithGroups("<Utility><I Title=\"Quillon\"><File OS=\"W\">x/p.zip</File></I></Utility>", c.base));
        ASSERT_EQ(items.size(), 1u) << c.name;
        ASSERT_EQ(items[0].files.size(), 1u) << c.name;
        EXPECT_EQ(items[0].files[0].url, c.url) << c.name;
    }
}

// The comparison is exact. A capital letter, a leading space, "0", an empty value or no attribute
// at all leaves the file enabled.
TEST_F(Catalog, OnlyEnableFalseInLowerCaseDisablesAFile)
{
    const struct {
        const char* attribute;
        bool enabled;
    } cases[] = {
        {" Enable=\"false\"", false}, {" Enable=\"FALSE\"", true}, {" Enable=\"False\"", true},
        {"", true},                   {" Enable=\"0\"", true},     {" Enable=\"\"", true},
        {" Enable=\" false\"", true}, {" Enable=\"true\"", true},
    };
    for (const auto& c : cases) {
        std::vector<CatalogItem> items = Parse(
            WithGroups(std::string("<Utility><I Title=\"Q\"><File OS=\"W\"") + c.attribute + ">p</File></I></Utility>"));
        ASSERT_EQ(items.size(), 1u) << c.attribute;
        ASSERT_EQ(items[0].files.size(), 1u) << c.attribute;
        EXPECT_EQ(items[0].files[0].enabled, c.enabled) << "attribute:" << c.attribute;
    }
}

// Each child of the first item shows one rule for reading text. The second item, Empty, has no
// attributes and no children, and shows that neither is needed for an item to be listed.
TEST_F(Catalog, TextsAreTakenAsTheParserReturnsThem)
{
    std::vector<CatalogItem> items = Parse(WithGroups(R"(
  <Utility>
    <I Title="Q&amp;A" Version=" 1.0 ">
      <HASH>first</HASH>
      <HASH>second</HASH>
      <Description></Description>
      <FileExecute><!-- a comment -->run&#x2E;exe</FileExecute>
      <FileParameter><b>bold</b> text</FileParameter>
      <File OS="W&lt;11&gt;">  spaced  </File>
    </I>
    <Empty/>
  </Utility>
)"));
    ASSERT_EQ(items.size(), 2u);
    const CatalogItem& item = items[0];
    EXPECT_EQ(item.title, "Q&A") << "entities are resolved";
    EXPECT_EQ(item.version, " 1.0 ") << "nothing is trimmed";
    EXPECT_EQ(item.hash, "second") << "the last HASH counts";
    EXPECT_EQ(item.description, "") << "an empty element gives an empty field";
    EXPECT_EQ(item.fileExecute, "run.exe") << "a comment before the text is skipped";
    EXPECT_EQ(item.fileParameter, "") << "text after a leading child element is not the element's text";
    ASSERT_EQ(item.files.size(), 1u);
    // Entities are resolved in attributes as well as in element text, so later comparisons of the
    // OS name see the plain characters.
    EXPECT_EQ(item.files[0].os, "W<11>");
    EXPECT_EQ(item.files[0].url, "https://dl.example/files/  spaced  ");

    const CatalogItem& empty = items[1];
    EXPECT_EQ(empty.elementName, "Empty") << "an item without texts or files is still listed";
    EXPECT_EQ(empty.title, "");
    EXPECT_TRUE(empty.files.empty());
}

TEST_F(Catalog, BytesThatAreNotUtf8PassThroughUnchanged)
{
    std::vector<CatalogItem> items =
        Parse(WithGroups("<Utility><I Title=\"Quillon\"><Description>bad \xFF\xFE bytes</Description></I></Utility>"));
    ASSERT_EQ(items.size(), 1u);
    // 0xFF and 0xFE never occur in valid UTF-8, so a parser that checked or converted the encoding
    // would fail here. The space after \xFE also ends the hex escape, which would otherwise take
    // in the "b" of "bytes".
    EXPECT_EQ(items[0].description, "bad \xFF\xFE bytes");
}

// Titles that differ in case or by a trailing space are dropped. Both kept items have the same
// title, so the element names, numbered by index, show that items 0 and 4 survived in that order.
TEST(FilterByTitle, KeepsExactTitleMatchesInOrder)
{
    std::vector<CatalogItem> items(5);
    const char* titles[] = {"Quillon", "quillon", "Quillon ", "QUILLON", "Quillon"};
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].title = titles[i];
        items[i].elementName = "item" + std::to_string(i);
    }
    std::vector<CatalogItem> kept = FilterByTitle(items, "Quillon");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].elementName, "item0");
    EXPECT_EQ(kept[1].elementName, "item4");
    EXPECT_TRUE(FilterByTitle({}, "Quillon").empty());
}

}  // namespace
