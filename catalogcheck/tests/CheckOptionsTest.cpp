/*
 * Pins down how ParseCheckArguments turns a command line into options or one exact error text, and
 * how CatalogUrlFor builds the catalog address. A table covers what is accepted and refused, a
 * second test looks at the parsed values, and the last one compares finished addresses.
 */
#include <gtest/gtest.h>

#include "catalogcheck/CatalogSource.h"
#include "catalogcheck/CheckOptions.h"
#include "common/Constants.h"
#include "tests/support/TestSupport.h"

using testing_support::Narrow;

namespace {

struct ArgumentCase {
    std::vector<std::wstring> arguments;
    const wchar_t* error;  // empty: accepted
};

// Brackets each argument so that a failure message tells an empty argument from a missing one:
// --os with an empty value prints as [--os][], without a value as [--os].
std::string Joined(const std::vector<std::wstring>& arguments)
{
    std::wstring text;
    for (const std::wstring& a : arguments) text += L"[" + a + L"]";
    return Narrow(text);
}

TEST(CheckOptions, AcceptsOneSourceAndRefusesWhatCannotBeMeant)
{
    // An option at the end of the line and one followed by an empty string are refused with
    // different texts. --retries needs --model or --pack itself: --pack-file does not count for
    // it, although it turns pack on.
    const ArgumentCase cases[] = {
        {{L"c.xml"}, L""},
        {{L"c.xml", L"--os", L"Win11", L"--os", L"Win10", L"--json"}, L""},
        {{L"--model", L"B+1", L"--host", L"localhost:1", L"--retries"}, L""},
        {{L"c.xml", L"--pack"}, L""},
        {{L"c.xml", L"--pack", L"--retries"}, L""},
        {{L"c.xml", L"--pack-file", L"p.zip"}, L""},
        {{}, L"name a catalog file or --model NAME"},
        {{L"c.xml", L"--model", L"B"}, L"a catalog file or --model, not both"},
        {{L"c.xml", L"d.xml"}, L"only one catalog file: d.xml"},
        {{L"c.xml", L"--os"}, L"--os needs an OS name"},
        {{L"c.xml", L"--os", L""}, L"--os needs a non-empty OS name"},
        {{L"--model", L""}, L"--model needs a non-empty model name"},
        {{L"c.xml", L"--host", L"h"}, L"--host goes with --model"},
        {{L"--model", L"B", L"--host", L"h/x"}, L"--host takes a host name and port only: h/x"},
        {{L"c.xml", L"--retries"}, L"--retries goes with --model or --pack"},
        {{L"c.xml", L"--pack-file", L"p.zip", L"--retries"}, L"--retries goes with --model or --pack"},
        {{L"c.xml", L"--verbose"}, L"unknown option --verbose"},
    };
    for (const ArgumentCase& c : cases) {
        ParsedArguments parsed = ParseCheckArguments(c.arguments);
        // An empty literal starts with its terminator, so one field gives both expectations:
        // accepted cases must also leave the error text empty.
        EXPECT_EQ(parsed.ok, *c.error == L'\0') << Joined(c.arguments);
        EXPECT_EQ(Narrow(parsed.error), Narrow(c.error)) << Joined(c.arguments);
    }
}

TEST(CheckOptions, KeepsTheOsNamesInTheirOrderAndPackFileImpliesPack)
{
    // B comes before A so that sorting the names would fail the test.
    ParsedArguments parsed = ParseCheckArguments({L"--os", L"B", L"c.xml", L"--os", L"A", L"--pack-file", L"p.zip"});
    ASSERT_TRUE(parsed.ok) << Narrow(parsed.error);
    EXPECT_EQ(parsed.options.catalogFile, L"c.xml");
    EXPECT_EQ(parsed.options.osNames, (std::vector<std::wstring>{L"B", L"A"}));
    EXPECT_TRUE(parsed.options.pack);
    EXPECT_EQ(parsed.options.packFile, L"p.zip");
}

TEST(CatalogUrl, IsTheEnginesWithOnlyTheHostReplaced)
{
    // An empty host keeps the built-in prefix. In the model, + becomes %2B while a space stays as
    // it is.
    EXPECT_EQ(CatalogUrlFor(L"X+Y", L""), std::wstring(CatalogUrlPrefix) + L"X%2BY&Platform=App");
    EXPECT_EQ(CatalogUrlFor(L"A++B C", L"support.example:8443"),
              L"https://support.example:8443/support/Tidewire.asp?Model=A%2B%2BB C&Platform=App");
}

}  // namespace
