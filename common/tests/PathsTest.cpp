/*
 * Checks the helper that ends a path with a backslash, first on fixed strings and then through the
 * directory getters, whose results have to be ready for a file name to be appended.
 */
#include <gtest/gtest.h>

#include "common/Paths.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

struct BackslashCase {
    const wchar_t* path;
    const wchar_t* expected;
};

// An empty path stays empty; a backslash added to it would name the root of the current drive.
constexpr BackslashCase kBackslashCases[] = {
    {L"C:\\Temp", L"C:\\Temp\\"},
    {L"C:\\Temp\\", L"C:\\Temp\\"},
    {L"", L""},
    {L"\\", L"\\"},
    {L"C:/Temp/", L"C:/Temp/\\"},  // only the backslash counts
};

TEST(EnsureTrailingBackslash, AddsExactlyOneBackslashWhenMissing)
{
    for (const BackslashCase& c : kBackslashCases)
        EXPECT_EQ(Narrow(EnsureTrailingBackslash(c.path)), Narrow(c.expected)) << "path: " << Narrow(c.path);
}

TEST(WellKnownDirectories, EndWithABackslashAndExist)
{
    struct Dir {
        const char* name;
        std::wstring path;
    } dirs[] = {
        {"temp", GetTempDirectory()},
        {"system", GetSystemDirectoryPath()},
        {"local app data", GetLocalAppDataDirectory()},
    };
    for (const Dir& d : dirs) {
        ASSERT_FALSE(d.path.empty()) << d.name;
        EXPECT_EQ(d.path.back(), L'\\') << d.name << ": " << Narrow(d.path);
        EXPECT_NE(d.path.substr(d.path.size() - 2), L"\\\\") << d.name << ": " << Narrow(d.path);
        EXPECT_TRUE(DirectoryExists(d.path)) << d.name << ": " << Narrow(d.path);
    }
}

TEST(WellKnownDirectories, SystemDirectoryIsTheSixtyFourBitOne)
{
    wchar_t windows[MAX_PATH];
    UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
    ASSERT_GT(n, 0u);
    // Compared letter for letter, case included: with C:\Windows the expected path is
    // C:\Windows\system32\, not the SysWOW64 folder that holds the 32-bit libraries.
    EXPECT_EQ(Narrow(GetSystemDirectoryPath()), Narrow(EnsureTrailingBackslash(windows) + L"system32\\"));
}

}  // namespace
