// Runs with TZ=Asia/Tokyo (UTC+9, no daylight saving), so local DOS times and UTC differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/UniqueHandle.h"
#include "common/ZipArchive.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

std::wstring Fixture(const wchar_t* name)
{
    return Env(L"QLN_BINARY_DIR") + L"\\fixtures\\zip\\" + name;
}

UniqueZipArchive Open(const wchar_t* name)
{
    return UniqueZipArchive(OpenZipArchive(Fixture(name)));
}

std::uint64_t Ticks(const FILETIME& t)
{
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// SystemTimeToFileTime applies no time zone, so the fields are taken as UTC whatever zone the
// process runs in. Milliseconds stay zero.
std::uint64_t UtcTicks(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME st = {};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    st.wSecond = second;
    FILETIME ft = {};
    EXPECT_TRUE(::SystemTimeToFileTime(&st, &ft));
    return Ticks(ft);
}

std::string Hex(ZipResult r)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(r));
    return text;
}

// The fixtures' DOS time 2024-03-05 09:07:02 in Tokyo.
const std::uint64_t DosTimeUtc = UtcTicks(2024, 3, 5, 0, 7, 2);

struct FileTimes {
    std::uint64_t creation, access, modification;
};

FileTimes TimesOf(const std::wstring& path)
{
    // Backup semantics let CreateFileW open directories as well as files. If the open fails, the
    // && skips GetFileTime, the expectation reports it and the three times come back as zero.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILETIME c = {}, a = {}, m = {};
    EXPECT_TRUE(file && ::GetFileTime(file.Get(), &c, &a, &m)) << "times of " << Narrow(path);
    return {Ticks(c), Ticks(a), Ticks(m)};
}

struct CleanCase {
    const wchar_t* raw;
    const wchar_t* cleaned;
};

// Parts are cut from the front only. a/../../b.txt loses everything up to its last parent step and
// becomes b.txt, and C:/D:/../x becomes x. A final .. with no separator after it stays, as does
// dir/name:stream, where the colon is not the second character. Separators that remain are not
// converted. In the device rows the underscore goes before the affected component alone: com or
// lpt counts with one digit or superscript digit after it, while com10 and lpt without a digit are
// ordinary names.
constexpr CleanCase kCleanCases[] = {
    {L"C:\\Windows\\x.dll", L"Windows\\x.dll"},
    {L"/etc/x", L"etc/x"},
    {L"a/../../b.txt", L"b.txt"},
    {L"../x", L"x"},
    {L"a/b/c.txt", L"a/b/c.txt"},
    {L"..\\x", L"x"},
    {L"a/..\\..\\b", L"b"},
    {L"C:x", L"x"},
    {L"\\\\server\\share\\x", L"server\\share\\x"},
    {L"\\\\?\\C:\\x", L"?\\C:\\x"},
    {L"....//x", L"....//x"},
    {L"///x", L"x"},
    {L"C:/D:/../x", L"x"},
    {L"..", L".."},
    {L"a/../..", L".."},
    {L"x:stream", L"stream"},
    {L"dir/name:stream", L"dir/name:stream"},
    {L"", L""},
    // Device names, in any case, alone or with an extension, trailing dots or blanks.
    {L"NUL", L"_NUL"},
    {L"nul.txt", L"_nul.txt"},
    {L"sub\\nul.txt", L"sub\\_nul.txt"},
    {L"COM1.log", L"_COM1.log"},
    {L"aux", L"_aux"},
    {L"Con.", L"_Con."},
    {L"prn .txt", L"_prn .txt"},
    {L"nul. .", L"_nul. ."},
    {L"CONIN$", L"_CONIN$"},
    {L"conout$.x", L"_conout$.x"},
    {L"com0.tar.gz", L"_com0.tar.gz"},
    {L"LPT9", L"_LPT9"},
    {L"com\u00B9", L"_com\u00B9"},
    {L"LPT\u00B2.txt", L"_LPT\u00B2.txt"},
    {L"lpt\u00B3", L"_lpt\u00B3"},
    {L"nul/aux/x.txt", L"_nul/_aux/x.txt"},
    {L"../con", L"_con"},
    {L"C:\\a\\prn", L"a\\_prn"},
    {L"nullish.txt", L"nullish.txt"},
    {L"com10", L"com10"},
    {L"lpt.txt", L"lpt.txt"},
    {L"xcon", L"xcon"},
    {L"con-x.txt", L"con-x.txt"},
    {L"\u00B9com1", L"\u00B9com1"},
};

TEST(CleanZipEntryName, DropsDrivesRootsAndParentPrefixesFromTheFront)
{
    for (const CleanCase& c : kCleanCases)
        EXPECT_EQ(Narrow(CleanZipEntryName(c.raw)), Narrow(c.cleaned)) << "raw name: " << Narrow(c.raw);
}

TEST(OpenZipArchive, ReturnsNullForWhatIsNoReadableArchive)
{
    std::wstring dir = MakeScratchDirectory(L"zip-open");
    std::wstring locked = dir + L"locked.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"basic.zip").c_str(), locked.c_str(), FALSE));
    // Share mode 0 refuses further opens of the file while this handle lives, which gives the case
    // of an archive that is intact but cannot be read.
    UniqueFile lock(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    struct {
        const char* name;
        std::wstring path;
    } cases[] = {
        {"missing file", dir + L"missing.zip"},
        {"not a zip archive", Fixture(L"not-a-zip.zip")},
        {"locked against reading", locked},
        {"a directory", dir},
    };
    for (const auto& c : cases) {
        UniqueZipArchive archive(OpenZipArchive(c.path));
        EXPECT_EQ(archive.get(), nullptr) << c.name;
    }
    // The lock has to go first, because Windows will not delete a file that is open without delete
    // sharing.
    lock.Reset();
    RemoveTree(dir);
}

TEST(OpenZipArchive, HoldsTheFileAgainstWritersUntilClosed)
{
    std::wstring dir = MakeScratchDirectory(L"zip-hold");
    std::wstring path = dir + L"held.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"basic.zip").c_str(), path.c_str(), FALSE));
    {
        UniqueZipArchive archive(OpenZipArchive(path));
        ASSERT_NE(archive.get(), nullptr);
        // The writer itself offers to share reading and writing, so a refusal can only come from
        // the share mode the archive's own handle was opened with.
        UniqueFile writer(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(writer) << "expected a writer to be refused while the archive is open";
        UniqueFile reader(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                        nullptr));
        EXPECT_TRUE(reader) << "expected readers to be allowed, error " << ::GetLastError();
    }
    EXPECT_TRUE(::DeleteFileW(path.c_str())) << "expected the file to be closed with the archive, error "
                                             << ::GetLastError();
    RemoveTree(dir);
}

TEST(GetZipEntry, MinusOneGivesTheCountAndOtherIndicesOutsideAreBadArguments)
{
    struct {
        const wchar_t* fixture;
        int count;
    } cases[] = {{L"empty.zip", 0}, {L"basic.zip", 3}, {L"many.zip", 300}};
    for (const auto& c : cases) {
        UniqueZipArchive archive = Open(c.fixture);
        ASSERT_NE(archive.get(), nullptr) << Narrow(c.fixture);
        ZipEntry entry;
        // A marker planted to show that the count query clears the record instead of filling in
        // the index alone.
        entry.attributes = 0xDEAD;
        ASSERT_EQ(GetZipEntry(archive.get(), -1, entry), ZipResult::Ok) << Narrow(c.fixture);
        EXPECT_EQ(entry.index, c.count) << Narrow(c.fixture);
        EXPECT_EQ(entry.attributes, 0u) << Narrow(c.fixture);
        EXPECT_EQ(entry.name[0], L'\0') << Narrow(c.fixture);
        // The first index past the end is the count itself: 0 for empty.zip, where no entry
        // exists, 3 for basic.zip and 300 for many.zip. -1 is left out because it asks for the
        // count.
        for (int bad : {-2, c.count, c.count + 1}) {
            EXPECT_EQ(Hex(GetZipEntry(archive.get(), bad, entry)), Hex(ZipResult::BadArgument))
                << Narrow(c.fixture) << " index " << bad;
            EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), bad, L"never-written.txt")), Hex(ZipResult::BadArgument))
                << Narrow(c.fixture) << " index " << bad;
        }
    }
}

TEST(GetZipEntry, DescribesEntriesFromTheCentralDirectory)
{
    UniqueZipArchive archive = Open(L"basic.zip");
    ASSERT_NE(archive.get(), nullptr);
    std::string deflated = ReadFileBytes(Fixture(L"deflated.bin"));
    struct {
        const wchar_t* name;
        std::uint32_t size;
        bool compressed;
    } expected[] = {{L"stored.txt", 22, false}, {L"deflated.bin", static_cast<std::uint32_t>(deflated.size()), true},
                    {L"zero.txt", 0, true}};
    for (int i = 0; i < 3; ++i) {
        ZipEntry entry;
        ASSERT_EQ(GetZipEntry(archive.get(), i, entry), ZipResult::Ok) << "index " << i;
        EXPECT_EQ(entry.index, i);
        EXPECT_EQ(Narrow(entry.name), Narrow(expected[i].name));
        EXPECT_EQ(entry.uncompressedSize, expected[i].size) << Narrow(expected[i].name);
        // zero.txt counts as compressed: a deflate stream for no data still takes some bytes, so
        // its compressed size differs from 0. The stored entry has equal sizes.
        if (expected[i].compressed)
            EXPECT_NE(entry.compressedSize, entry.uncompressedSize) << Narrow(expected[i].name);
        else
            EXPECT_EQ(entry.compressedSize, entry.uncompressedSize) << Narrow(expected[i].name);
    }
}

TEST(GetZipEntry, MapsAttributesByTheHostThatMadeTheEntry)
{
    // Rows follow the order of the entries in the archive. A Unix mode is translated: 0444 has no
    // write bit and becomes read-only, and the archive bit is added even for the directory. The
    // dos rows expect no added bit, so dos-plain.txt gives 0.
    struct {
        const wchar_t* name;
        std::uint32_t attributes;
    } expected[] = {
        {L"unix-0444.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
        {L"unix-0644.txt", FILE_ATTRIBUTE_ARCHIVE},
        {L"unix-0755/", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE},
        {L"dos-readonly.txt", FILE_ATTRIBUTE_READONLY},
        {L"dos-hidden-system.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
        {L"dos-dir/", FILE_ATTRIBUTE_DIRECTORY},
        {L"dos-plain.txt", 0},
        {L"ntfs-archive.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
    };
    UniqueZipArchive archive = Open(L"attributes.zip");
    ASSERT_NE(archive.get(), nullptr);
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
        ZipEntry entry;
        ASSERT_EQ(GetZipEntry(archive.get(), i, entry), ZipResult::Ok) << Narrow(expected[i].name);
        EXPECT_EQ(Narrow(entry.name), Narrow(expected[i].name));
        EXPECT_EQ(entry.attributes, expected[i].attributes) << Narrow(expected[i].name);
    }
}

TEST(GetZipEntry, TakesDosTimesAsLocalAndExtendedTimestampsAsUtc)
{
    TIME_ZONE_INFORMATION zone;
    ::GetTimeZoneInformation(&zone);
    // Bias is UTC minus local time in minutes, so nine hours ahead gives -540. In another zone the
    // DOS times below would be off by the difference, so the test stops here instead of reporting
    // each of them.
    ASSERT_EQ(zone.Bias, -540) << "expected the test process to run in UTC+9 (TZ=Asia/Tokyo)";

    // Each name holds the Unix time in seconds that the date on its line stands for; 1700000500 is
    // 500 seconds after 1700000000, which moves 22:13:20 to 22:21:40.
    const std::uint64_t ut1700000000 = UtcTicks(2023, 11, 14, 22, 13, 20);
    const std::uint64_t ut1700000500 = UtcTicks(2023, 11, 14, 22, 21, 40);
    const std::uint64_t ut1650000000 = UtcTicks(2022, 4, 15, 5, 20, 0);
    const std::uint64_t ut1710000000 = UtcTicks(2024, 3, 9, 16, 0, 0);
    // Times are listed as creation, access, modification. The local DOS time 09:07:02 is 00:07:02
    // UTC and fills whatever the extended timestamp leaves out: ut-mod-access.txt keeps it for
    // creation only, ut-short.txt for creation and access. An invalid date gives three zeros while
    // the call still returns Ok.
    struct {
        const wchar_t* name;
        FileTimes times;
    } expected[] = {
        {L"dos-only.txt", {DosTimeUtc, DosTimeUtc, DosTimeUtc}},
        {L"ut-mod-access.txt", {DosTimeUtc, ut1700000500, ut1700000000}},
        {L"foreign-then-ut.txt", {DosTimeUtc, DosTimeUtc, ut1650000000}},
        {L"ut-short.txt", {DosTimeUtc, DosTimeUtc, ut1710000000}},
        {L"invalid-date.txt", {0, 0, 0}},
    };
    UniqueZipArchive archive = Open(L"times.zip");
    ASSERT_NE(archive.get(), nullptr);
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
        ZipEntry entry;
        ASSERT_EQ(GetZipEntry(archive.get(), i, entry), ZipResult::Ok) << Narrow(expected[i].name);
        ASSERT_EQ(Narrow(entry.name), Narrow(expected[i].name));
        EXPECT_EQ(Ticks(entry.creationTime), expected[i].times.creation) << Narrow(entry.name) << " creation";
        EXPECT_EQ(Ticks(entry.accessTime), expected[i].times.access) << Narrow(entry.name) << " access";
        EXPECT_EQ(Ticks(entry.modificationTime), expected[i].times.modification)
            << Narrow(entry.name) << " modification";
    }
}

TEST(GetZipEntry, AskingTwiceForOneIndexDoesNotTouchTheArchive)
{
    UniqueZipArchive archive = Open(L"basic.zip");
    ASSERT_NE(archive.get(), nullptr);
    ZipEntry first, second;
    ASSERT_EQ(GetZipEntry(archive.get(), 1, first), ZipResult::Ok);
    // The counter covers the archive's reads and seeks, so an unchanged value shows that the
    // answers came from memory. The count query sits between two requests for entry 1 to show that
    // it does not push the kept record out.
    std::uint64_t before = ZipArchiveFileCalls(archive.get());
    ASSERT_EQ(GetZipEntry(archive.get(), 1, second), ZipResult::Ok);
    ASSERT_EQ(GetZipEntry(archive.get(), -1, second), ZipResult::Ok);
    // Asked again because the count query has just overwritten second, which the comparison below
    // needs as a full record.
    ASSERT_EQ(GetZipEntry(archive.get(), 1, second), ZipResult::Ok);
    EXPECT_EQ(ZipArchiveFileCalls(archive.get()), before) << "expected no reads or seeks for a cached record";
    // Compares the whole structure, so bytes behind the end of the name have to match too.
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0) << "expected the same record";
}

TEST(GetZipEntry, RisingIndicesCostOneStepEachAndALowerIndexStartsAgain)
{
    UniqueZipArchive archive = Open(L"many.zip");
    ASSERT_NE(archive.get(), nullptr);
    ZipEntry entry;
    ASSERT_EQ(GetZipEntry(archive.get(), 0, entry), ZipResult::Ok);
    // Holds the file calls for entries 1 to 299; costs[0] belongs to entry 1. Entry 0 was fetched
    // beforehand, so that any cost of the first positioning stays out of the figures.
    std::vector<std::uint64_t> costs;
    for (int i = 1; i < 300; ++i) {
        std::uint64_t before = ZipArchiveFileCalls(archive.get());
        ASSERT_EQ(GetZipEntry(archive.get(), i, entry), ZipResult::Ok) << "index " << i;
        costs.push_back(ZipArchiveFileCalls(archive.get()) - before);
    }
    for (std::size_t i = 1; i < costs.size(); ++i)
        EXPECT_EQ(costs[i], costs[0]) << "expected entry " << i + 1 << " to cost what entry 1 cost";

    std::uint64_t before = ZipArchiveFileCalls(archive.get());
    ASSERT_EQ(GetZipEntry(archive.get(), 150, entry), ZipResult::Ok);
    std::uint64_t back = ZipArchiveFileCalls(archive.get()) - before;
    // After entry 299, index 150 cannot be reached by stepping forward. Walking from the first
    // entry takes about 150 steps; the bound of 50 times one step's cost is far above a direct
    // jump and still leaves a wide margin.
    EXPECT_GT(back, 100 * costs[0] / 2) << "expected a lower index to walk again from the first entry";
    EXPECT_EQ(Narrow(entry.name), "f0150.txt");
}

// Each test gets its own fixture object and folder. TearDown runs after the test body has
// returned, even on a failed assertion, so archives and handles declared in the body are closed
// before the folder is removed.
class Extraction : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeScratchDirectory(L"zip-extract"); }
    void TearDown() override { RemoveTree(dir); }
    std::wstring dir;
};

TEST_F(Extraction, WritesStoredDeflatedAndEmptyEntriesWithTheirTimes)
{
    UniqueZipArchive archive = Open(L"basic.zip");
    ASSERT_NE(archive.get(), nullptr);
    for (int i = 0; i < 3; ++i) {
        ZipEntry entry;
        ASSERT_EQ(GetZipEntry(archive.get(), i, entry), ZipResult::Ok);
        EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), i, dir + entry.name)), Hex(ZipResult::Ok)) << Narrow(entry.name);
    }
    // Times first: reading a file moves its access time. Wine cannot set a creation time
    // on a Unix file system, so only the other two are compared.
    FileTimes zero = TimesOf(dir + L"zero.txt");
    // zero.txt expects times unlike the DOS time: 1600000000 in Unix seconds for modification and
    // 100 seconds more for access, so swapping the two would be noticed. stored.txt expects the
    // DOS time for both.
    EXPECT_EQ(zero.modification, UtcTicks(2020, 9, 13, 12, 26, 40));
    EXPECT_EQ(zero.access, UtcTicks(2020, 9, 13, 12, 28, 20));
    FileTimes stored = TimesOf(dir + L"stored.txt");
    EXPECT_EQ(stored.modification, DosTimeUtc);
    EXPECT_EQ(stored.access, DosTimeUtc);

    EXPECT_EQ(ReadFileBytes(dir + L"stored.txt"), "content of stored.txt\n");
    EXPECT_TRUE(ReadFileBytes(dir + L"deflated.bin") == ReadFileBytes(Fixture(L"deflated.bin")))
        << "expected the inflated data to equal the original";
    bool ok = false;
    EXPECT_EQ(ReadFileBytes(dir + L"zero.txt", &ok), "");
    EXPECT_TRUE(ok) << "expected an empty file for the empty entry";
}

TEST_F(Extraction, ReplacesAnExistingFile)
{
    // The old content is 5000 bytes and the new 22, so a file overwritten without being cut short
    // would keep a tail of o's.
    ASSERT_TRUE(WriteFileBytes(dir + L"stored.txt", std::string(5000, 'o')));
    UniqueZipArchive archive = Open(L"basic.zip");
    ASSERT_EQ(Hex(ExtractZipEntry(archive.get(), 0, dir + L"stored.txt")), Hex(ZipResult::Ok));
    EXPECT_EQ(ReadFileBytes(dir + L"stored.txt"), "content of stored.txt\n");
}

TEST_F(Extraction, CreatesEveryMissingDirectoryOnTheWay)
{
    UniqueZipArchive archive = Open(L"tree.zip");
    ASSERT_NE(archive.get(), nullptr);
    for (int i = 0; i < 3; ++i) {
        ZipEntry entry;
        ASSERT_EQ(GetZipEntry(archive.get(), i, entry), ZipResult::Ok);
        EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), i, dir + entry.name)), Hex(ZipResult::Ok)) << Narrow(entry.name);
    }
    EXPECT_EQ(ReadFileBytes(dir + L"a\\b\\c.txt"), "content of a/b/c.txt\n");
    EXPECT_TRUE(DirectoryExists(dir + L"sub"));
    EXPECT_TRUE(DirectoryExists(dir + L"deep\\x\\y"));
    WIN32_FIND_DATAW found;
    UniqueFindHandle inSub(::FindFirstFileW((dir + L"sub\\*.*").c_str(), &found));
    int names = 0;
    // The first name is already in found when the search opens, hence the count before the first
    // FindNextFileW. 2 means that the entry made a folder and put no file into it.
    if (inSub) do ++names; while (::FindNextFileW(inSub.Get(), &found));
    EXPECT_EQ(names, 2) << "expected only . and .. in the directory entry's folder";
}

TEST_F(Extraction, TakesRelativeTargetsBelowTheDirectoryCurrentAtOpening)
{
    wchar_t previous[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    // The current directory belongs to the whole process. It is set to dir for the opening and
    // then moved elsewhere, so that a target resolved at extraction time would land in the wrong
    // folder.
    ASSERT_TRUE(::SetCurrentDirectoryW(dir.c_str()));
    UniqueZipArchive archive = Open(L"tree.zip");
    std::wstring elsewhere = MakeScratchDirectory(L"zip-elsewhere");
    ASSERT_TRUE(::SetCurrentDirectoryW(elsewhere.c_str()));
    EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), 0, L"rel/c.txt")), Hex(ZipResult::Ok));
    EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), 1, L"reldir/")), Hex(ZipResult::Ok));
    EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), 0, L"plain.txt")), Hex(ZipResult::Ok));
    ::SetCurrentDirectoryW(previous);
    EXPECT_TRUE(FileExists(dir + L"rel\\c.txt"));
    EXPECT_TRUE(DirectoryExists(dir + L"reldir"));
    EXPECT_TRUE(FileExists(dir + L"plain.txt"));
    EXPECT_FALSE(FileExists(elsewhere + L"plain.txt"));
    RemoveTree(elsewhere);
}

TEST_F(Extraction, DataInFrontOfTheArchiveIsSkipped)
{
    UniqueZipArchive archive = Open(L"prefixed.zip");
    ASSERT_NE(archive.get(), nullptr);
    ASSERT_EQ(Hex(ExtractZipEntry(archive.get(), 0, dir + L"inner.txt")), Hex(ZipResult::Ok));
    ASSERT_EQ(Hex(ExtractZipEntry(archive.get(), 1, dir + L"second.txt")), Hex(ZipResult::Ok));
    EXPECT_EQ(ReadFileBytes(dir + L"inner.txt"), "content of inner.txt\n");
    EXPECT_EQ(ReadFileBytes(dir + L"second.txt"), "content of second.txt\n");
}

TEST_F(Extraction, DecryptsWithTheEmptyPasswordAndChecksTheHeaderByte)
{
    // The entry that fails its check still leaves an empty file, so the target is created before
    // the check byte is compared. The descriptor row has a reason of its own: in traditional ZIP
    // encryption, when the CRC-32 follows the data in a descriptor, the check byte is commonly
    // taken from the file time instead.
    struct {
        const wchar_t* name;
        ZipResult result;
        const char* content;
    } expected[] = {
        {L"good-check.txt", ZipResult::Ok, "content of good-check.txt\n"},
        {L"bad-check.txt", ZipResult::PasswordMismatch, ""},
        {L"good-check-stored.txt", ZipResult::Ok, "content of good-check-stored.txt\n"},
        {L"good-check-descriptor.txt", ZipResult::Ok, "content of good-check-descriptor.txt\n"},
    };
    UniqueZipArchive archive = Open(L"encrypted.zip");
    ASSERT_NE(archive.get(), nullptr);
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i) {
        std::wstring target = dir + expected[i].name;
        EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), i, target)), Hex(expected[i].result)) << Narrow(expected[i].name);
        bool ok = false;
        EXPECT_EQ(ReadFileBytes(target, &ok), expected[i].content) << Narrow(expected[i].name);
        EXPECT_TRUE(ok) << "expected a file for " << Narrow(expected[i].name);
    }
}

TEST_F(Extraction, DamagedEntriesReportTheirFault)
{
    // The first three rows fail before the target is created and leave no file.
    // corrupt-deflate.zip has a readable record and fails while inflating, so its file is already
    // there; a caller that wants no partial output has to delete it.
    struct {
        const wchar_t* fixture;
        ZipResult record;  // of GetZipEntry
        ZipResult extract;
        bool fileLeft;
    } cases[] = {
        {L"local-header-mismatch.zip", ZipResult::ArchiveDamaged, ZipResult::ArchiveDamaged, false},
        {L"unsupported-method.zip", ZipResult::ArchiveDamaged, ZipResult::ArchiveDamaged, false},
        {L"extra-beyond-end.zip", ZipResult::ReadFailed, ZipResult::ReadFailed, false},
        {L"corrupt-deflate.zip", ZipResult::Ok, ZipResult::DecompressFailed, true},
        // The recorded CRC-32 is not acted on: the data is written as it inflates.
        {L"crc-mismatch.zip", ZipResult::Ok, ZipResult::Ok, true},
        {L"separator-without-directory.zip", ZipResult::Ok, ZipResult::CannotOpenFile, false},
    };
    for (const auto& c : cases) {
        UniqueZipArchive archive = Open(c.fixture);
        ASSERT_NE(archive.get(), nullptr) << Narrow(c.fixture);
        ZipEntry entry;
        EXPECT_EQ(Hex(GetZipEntry(archive.get(), 0, entry)), Hex(c.record)) << Narrow(c.fixture);
        // &c - cases is the row number, so each row writes below its own folder, case0 to case5,
        // and cannot see a file left by another. If the record could not be read, entry.name is
        // not relied on and out takes its place.
        std::wstring target = dir + L"case" + std::to_wstring(&c - cases) + L"\\" +
                              (c.record == ZipResult::Ok ? entry.name : L"out");
        EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), 0, target)), Hex(c.extract)) << Narrow(c.fixture);
        EXPECT_EQ(FileExists(target), c.fileLeft) << Narrow(c.fixture);
    }
    UniqueZipArchive crc = Open(L"crc-mismatch.zip");
    ASSERT_EQ(ExtractZipEntry(crc.get(), 0, dir + L"crc.txt"), ZipResult::Ok);
    EXPECT_EQ(ReadFileBytes(dir + L"crc.txt"), "right data");

    // The last row, number 5, creates the folders of its target before it fails to open the file,
    // and they stay behind after the failure.
    EXPECT_TRUE(DirectoryExists(dir + L"case5\\notadir")) << "expected the directory chain to be created";
}

// Sizes past 4 GB cannot be carried in the record: the entry is refused and nothing is
// written, instead of the first bytes being written as the whole entry.
TEST_F(Extraction, AnEntryLargerThan4GbIsADamagedRecord)
{
    UniqueZipArchive archive = Open(L"zip64-over-4gb.zip");
    ASSERT_NE(archive.get(), nullptr);
    ZipEntry entry;
    EXPECT_EQ(Hex(GetZipEntry(archive.get(), 0, entry)), Hex(ZipResult::ArchiveDamaged));
    EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), 0, dir + L"huge.bin")), Hex(ZipResult::ArchiveDamaged));
    EXPECT_FALSE(FileExists(dir + L"huge.bin")) << "expected nothing written for the entry";
}

// Each entry named like a device lands below the destination as a file with its data.
TEST_F(Extraction, DeviceNamesLandAsFilesWithALeadingUnderscore)
{
    // landed and raw run in entry order: raw[i] is the stored name in UTF-8, which the fixture
    // repeats in the entry's content, and landed[i] is the path the file has to get. C2 B9 and C2
    // B3 are the superscript one and three.
    const wchar_t* landed[] = {L"_NUL", L"sub\\_nul.txt", L"_COM1.log", L"_aux", L"_con.", L"_Prn .txt",
                               L"_CONOUT$", L"_conin$.x", L"_lpt9", L"_com0.tar.gz", L"_LPT\u00B9",
                               L"_com\u00B3.txt", L"_prn\\inside.txt", L"nullish.txt", L"com10", L"lpt.txt"};
    const char* raw[] = {"NUL", "sub/nul.txt", "COM1.log", "aux", "con.", "Prn .txt", "CONOUT$", "conin$.x",
                         "lpt9", "com0.tar.gz", "LPT\xC2\xB9", "com\xC2\xB3.txt", "prn/inside.txt", "nullish.txt",
                         "com10", "lpt.txt"};
    UniqueZipArchive archive = Open(L"device-names.zip");
    ASSERT_NE(archive.get(), nullptr);
    ZipEntry count;
    ASSERT_EQ(GetZipEntry(archive.get(), -1, count), ZipResult::Ok);
    // Guards the indexing below: more entries than expected names would read past the arrays.
    ASSERT_EQ(count.index, static_cast<int>(std::size(landed)));
    for (int i = 0; i < count.index; ++i) {
        ZipEntry entry;
        ASSERT_EQ(GetZipEntry(archive.get(), i, entry), ZipResult::Ok) << raw[i];
        // The target is built from entry.name without any cleaning here, so the underscore has to
        // come from the library.
        EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), i, dir + entry.name)), Hex(ZipResult::Ok)) << raw[i];
        // Trailing dots and blanks of a name are dropped by the file system.
        std::wstring path = dir + landed[i];
        while (path.back() == L'.' || path.back() == L' ') path.pop_back();
        EXPECT_EQ(ReadFileBytes(path), std::string("content of ") + raw[i] + "\n") << raw[i];
    }
}

TEST_F(Extraction, ADamagedEntryDoesNotStopTheOthers)
{
    const ZipResult expected[] = {ZipResult::Ok,
                                  ZipResult::ArchiveDamaged,
                                  ZipResult::ArchiveDamaged,
                                  ZipResult::DecompressFailed,
                                  ZipResult::PasswordMismatch,
                                  ZipResult::Ok};
    UniqueZipArchive archive = Open(L"damaged-among-good.zip");
    ASSERT_NE(archive.get(), nullptr);
    ZipEntry count;
    ASSERT_EQ(GetZipEntry(archive.get(), -1, count), ZipResult::Ok);
    ASSERT_EQ(count.index, 6);
    for (int i = 0; i < 6; ++i) {
        ZipEntry entry;
        // The result is ignored because damaged records are expected here. Targets are named by
        // index, since a refused record offers no name to rely on, and entry 5 shows that the walk
        // gets past the four failures before it.
        GetZipEntry(archive.get(), i, entry);
        EXPECT_EQ(Hex(ExtractZipEntry(archive.get(), i, dir + std::to_wstring(i) + L".out")), Hex(expected[i]))
            << "entry " << i;
    }
    EXPECT_EQ(ReadFileBytes(dir + L"0.out"), "content of first.txt\n");
    EXPECT_EQ(ReadFileBytes(dir + L"5.out"), "content of last.txt\n");
}

// Everything below folder except skip, as relative names, sorted.
std::vector<std::string> TreeWithout(const std::wstring& folder, const std::wstring& skip)
{
    std::vector<std::string> names;
    // Folders still to list, relative to folder and ending in a backslash; the empty string is
    // folder itself. Taking them from the back visits the tree in no useful order, hence the sort
    // at the end.
    std::vector<std::wstring> pending = {L""};
    while (!pending.empty()) {
        std::wstring relative = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAW found;
        UniqueFindHandle find(::FindFirstFileW((folder + relative + L"*").c_str(), &found));
        if (!find) continue;
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = relative + name;
            // skip must end in a backslash and match in case. Its folder is neither named nor
            // queued, so nothing below it is listed. In a do-while loop continue jumps to the
            // condition, so FindNextFileW still moves on.
            if (folder + path + L"\\" == skip) continue;
            names.push_back(Narrow(path));
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) pending.push_back(path + L"\\");
        } while (::FindNextFileW(find.Get(), &found));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every hostile name lands below the destination. The destination lies three levels down
// in a sentinel folder, so that a name climbing out by up to three levels would show up
// in the sentinel's tree outside the destination.
TEST_F(Extraction, HostileNamesNeverLeaveTheDestination)
{
    std::wstring sentinel = dir + L"sentinel\\";
    std::wstring destination = sentinel + L"a\\b\\dest\\";
    CreateDirectoryChain(nullptr, destination);
    ASSERT_TRUE(DirectoryExists(destination));
    ASSERT_TRUE(WriteFileBytes(sentinel + L"keep.txt", "untouched"));
    const std::vector<std::string> before = TreeWithout(sentinel, destination);

    UniqueZipArchive archive = Open(L"hostile-names.zip");
    ASSERT_NE(archive.get(), nullptr);
    ZipEntry count;
    ASSERT_EQ(GetZipEntry(archive.get(), -1, count), ZipResult::Ok);
    for (int i = 0; i < count.index; ++i) {
        ZipEntry entry;
        ASSERT_EQ(GetZipEntry(archive.get(), i, entry), ZipResult::Ok) << "entry " << i;
        ExtractZipEntry(archive.get(), i, destination + entry.name);
    }

    EXPECT_EQ(TreeWithout(sentinel, destination), before);
    // Makes sure the snapshot is not empty, as two empty lists would compare equal above. dest
    // itself is left out by skip, so a\b is the deepest folder named.
    EXPECT_EQ(before, (std::vector<std::string>{"a", "a\\b", "keep.txt"}));
    EXPECT_EQ(ReadFileBytes(sentinel + L"keep.txt"), "untouched");
    // Absolute paths that uncleaned names could reach. Wine by default maps Z: to the Unix root,
    // so a file written to /etc would show up below Z:\etc.
    for (const wchar_t* outside : {L"C:\\x5", L"C:\\x9", L"Z:\\etc\\x7", L"C:\\x14", L"D:\\x18"})
        EXPECT_FALSE(FileExists(outside)) << Narrow(outside);
    // Finding no file outside could also mean that it was never written, so these have to exist
    // below the destination. A rooted name keeps its folders, as in etc\x7 and server\share\x8,
    // and loses only its root.
    for (const wchar_t* inside : {L"x1", L"x2", L"x3", L"x4", L"x5", L"x6", L"etc\\x7", L"server\\share\\x8", L"x11",
                                  L"x12", L"x14", L"x15", L"x16", L"x17", L"x18"})
        EXPECT_TRUE(FileExists(destination + inside)) << "expected " << Narrow(inside) << " below the destination";
}

}  // namespace
