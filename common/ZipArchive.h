#pragma once
// Reading zip archives (single disk, 32-bit sizes; an entry with larger sizes is damaged) on minizip: describe entries and write
// them to disk. Nothing here logs; the caller reports failures.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

enum class ZipResult : std::uint32_t {
    Ok = 0x0,
    CannotOpenFile = 0x200,
    WriteFailed = 0x400,
    ArchiveDamaged = 0x700,
    ReadFailed = 0x800,
    PasswordMismatch = 0x1000,
    BadArgument = 0x10000,
    DecompressFailed = 0x5000000,
};

constexpr std::size_t ZipNameLength = 260;

struct ZipEntry {
    std::int32_t index = 0;  // for the pseudo-index -1: the number of entries
    wchar_t name[ZipNameLength] = {};  // cleaned: never leads above the target directory
    std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits
    FILETIME accessTime = {};
    FILETIME creationTime = {};
    FILETIME modificationTime = {};
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
};

struct ZipArchive;

// Null when the file cannot be opened for reading or is not a zip archive; then nothing
// stays open. The caller owns the result and gives it back to CloseZipArchive.
ZipArchive* OpenZipArchive(const std::wstring& path);
// Index -1 yields the number of entries in entry.index; 0 to count-1 describes that entry.
ZipResult GetZipEntry(ZipArchive* archive, int index, ZipEntry& entry);
// Writes the entry to targetPath (or creates the directory of a directory entry), creating
// every missing directory on the way. A relative targetPath is taken below the directory
// that was current when the archive was opened.
ZipResult ExtractZipEntry(ZipArchive* archive, int index, const std::wstring& targetPath);
void CloseZipArchive(ZipArchive* archive);

struct ZipArchiveCloser {
    void operator()(ZipArchive* archive) const { CloseZipArchive(archive); }
};
using UniqueZipArchive = std::unique_ptr<ZipArchive, ZipArchiveCloser>;

// Creates base (one level) when it is given and missing, then every missing directory of
// dir below it, the outermost first. base may be null. Failures show in what follows.
void CreateDirectoryChain(const wchar_t* base, const std::wstring& dir);

// The relative name an entry is written under: drive, root and parent-folder prefixes
// dropped from the front until none is left, then one underscore put before every
// component that Windows would open as a device (CON, NUL, COM1.log, ...).
std::wstring CleanZipEntryName(std::wstring name);

// How often the reader has called into the archive file (reads and seeks), for checks
// that an operation was answered without touching the file.
std::uint64_t ZipArchiveFileCalls(const ZipArchive* archive);
