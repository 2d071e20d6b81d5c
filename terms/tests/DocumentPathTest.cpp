/*
 * Checks how the path and the URL of a language's terms document are derived from a program path.
 * The table runs each path through DirectoryOfModulePath and hands that result to DocumentPathIn,
 * so the two are tested as a chain. The last case asks GetModuleDirectory and BuildDocumentPath
 * about the running test program itself.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "terms/DocumentPath.h"
#include "tests/support/TestSupport.h"

using testing_support::Env;
using testing_support::Narrow;

namespace {

struct PathCase {
    const char* name;
    const wchar_t* modulePath;
    const wchar_t* code;
    const wchar_t* directory;
    const wchar_t* document;
};

// An empty directory must add no separator: "" with EN gives EN.htm, not \EN.htm.
const PathCase kPathCases[] = {
    {"program in a folder", L"C:\\X\\QuillonTC.exe", L"DE", L"C:\\X", L"C:\\X\\DE.htm"},
    {"program in a drive's root", L"C:\\QuillonTC.exe", L"EN", L"C:", L"C:\\EN.htm"},
    {"unreadable module path", L"", L"EN", L"", L"EN.htm"},
    {"folder with spaces", L"C:\\Program Files\\QLN\\QuillonTC.exe", L"TC", L"C:\\Program Files\\QLN",
     L"C:\\Program Files\\QLN\\TC.htm"},
};

TEST(DocumentPath, DocumentLiesBesideTheProgramFile)
{
    for (const PathCase& c : kPathCases) {
        std::wstring directory = DirectoryOfModulePath(c.modulePath);
        EXPECT_EQ(Narrow(directory), Narrow(c.directory)) << c.name;
        EXPECT_EQ(Narrow(DocumentPathIn(directory, c.code)), Narrow(c.document)) << c.name;
    }
}

TEST(DocumentPath, DirectoryWithItsOwnBackslashGetsNoSecondOne)
{
    EXPECT_EQ(Narrow(DocumentPathIn(L"C:\\X\\", L"EN")), "C:\\X\\EN.htm");
}

TEST(DocumentPath, UrlIsThePlainConcatenation)
{
    EXPECT_EQ(Narrow(DocumentUrl(L"C:\\X\\DE.htm")), "file:///C:\\X\\DE.htm");
    EXPECT_EQ(Narrow(DocumentUrl(L"C:\\My Terms\\EN.htm")), "file:///C:\\My Terms\\EN.htm");
    EXPECT_EQ(Narrow(DocumentUrl(L"EN.htm")), "file:///EN.htm");
}

TEST(GetModuleDirectory, GivesTheRunningProgramsFolderWithoutSeparator)
{
    std::wstring expected = Env(L"QLN_BINARY_DIR") + L"\\terms\\tests";
    std::wstring got = GetModuleDirectory();
    // Compared without regard to case, as Windows paths may differ in case and still name the same
    // folder.
    EXPECT_EQ(::CompareStringOrdinal(got.c_str(), -1, expected.c_str(), -1, TRUE), CSTR_EQUAL)
        << "expected " << Narrow(expected) << ", got " << Narrow(got);

    SetLanguageCode(L"RU");
    std::wstring document = BuildDocumentPath();
    // The language code outlasts this case, so it is put to EN before anything is checked.
    SetLanguageCode(L"EN");
    EXPECT_EQ(Narrow(document), Narrow(got + L"\\RU.htm"));
}

}  // namespace
