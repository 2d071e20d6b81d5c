/*
 * Checks conversion between UTF-8 and UTF-16 in both directions, each in a lenient form that puts
 * U+FFFD where input is ill-formed and a strict form that returns no value. One table drives the
 * UTF-8 side, and its well-formed rows are also converted back.
 */
#include <gtest/gtest.h>

#include "common/Utf.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::wstring lenient;  // what the lenient form gives
    bool wellFormed;
};

// The number of replacements matters: E0 80 AF gives three because 80 cannot follow E0, so each
// byte fails alone, whereas the cut-off E6 97 is the valid start of a character and gives one.
const Utf8Case kUtf8Cases[] = {
    {"ascii", "abc", L"abc", true},
    {"two, three and four bytes", "\xC3\xBC\xE6\x97\xA5\xF0\x9F\x98\x80", L"\u00FC\u65E5\xD83D\xDE00", true},
    {"lone continuation byte", "a\x80z", L"a\uFFFDz", false},
    {"over-long slash", "\xC0\xAF", L"\uFFFD\uFFFD", false},
    {"over-long three bytes", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD", false},
    {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD", false},
    {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"truncated at the end", "ab\xE6\x97", L"ab\uFFFD", false},
    {"truncated before ascii", "\xE6\x97z", L"\uFFFDz", false},
    {"invalid lead byte", "\xFF", L"\uFFFD", false},
};

TEST(Utf8ToUtf16, ReplacesEachIllFormedSequenceOrRefusesItWhenStrict)
{
    for (const Utf8Case& c : kUtf8Cases) {
        EXPECT_EQ(Utf8ToUtf16(c.bytes), c.lenient) << c.name;
        EXPECT_EQ(Utf8ToUtf16Strict(c.bytes).has_value(), c.wellFormed) << c.name;
        if (c.wellFormed) {
            EXPECT_EQ(*Utf8ToUtf16Strict(c.bytes), c.lenient) << c.name;
            EXPECT_EQ(Utf16ToUtf8(c.lenient), c.bytes) << c.name << " (round trip)";
        }
    }
}

TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacementsOrFailWhenStrict)
{
    // EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(Utf16ToUtf8(L"x\xD800"), "x\xEF\xBF\xBD");
    EXPECT_EQ(Utf16ToUtf8(L"\xDC00y"), "\xEF\xBF\xBDy");
    EXPECT_FALSE(Utf16ToUtf8Strict(L"x\xD800").has_value());
    EXPECT_EQ(Utf16ToUtf8Strict(L"\xD83D\xDE00").value_or(""), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16ToUtf8(L""), "");
}

}  // namespace
