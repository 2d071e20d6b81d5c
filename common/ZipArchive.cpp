#include "common/ZipArchive.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/UniqueHandle.h"

namespace {

constexpr DWORD OutputChunk = 16384;
// Small reads (the reader fetches header fields a byte at a time) are served from this
// window so that walking the central directory does not cost a system call per byte.
constexpr DWORD ReadWindow = 4096;

constexpr std::uint32_t AttrReadOnly = FILE_ATTRIBUTE_READONLY;
constexpr std::uint32_t AttrHidden = FILE_ATTRIBUTE_HIDDEN;
constexpr std::uint32_t AttrSystem = FILE_ATTRIBUTE_SYSTEM;
constexpr std::uint32_t AttrDirectory = FILE_ATTRIBUTE_DIRECTORY;
constexpr std::uint32_t AttrArchive = FILE_ATTRIBUTE_ARCHIVE;

constexpr unsigned long FlagEncrypted = 0x0001;
constexpr unsigned long FlagDataDescriptor = 0x0008;
constexpr unsigned long MethodStored = 0;
constexpr unsigned long MethodDeflated = 8;
constexpr unsigned EncryptionHeaderSize = 12;

// The archive file as the reader sees it: our own handle behind minizip's file functions.
struct ArchiveFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // The reader takes an end record at offset 0 (an archive with no entries) for "no
    // record found"; such a file is shown to it behind one byte of leading data.
    std::uint64_t lead = 0;
    std::uint64_t size = 0;  // as the reader sees it, lead included
    std::uint64_t position = 0;
    std::uint64_t filePointer = 0;  // where the handle's own file pointer stands
    std::uint64_t windowStart = 0;
    DWORD windowLength = 0;
    bool failed = false;
    std::uint64_t calls = 0;
    unsigned char window[ReadWindow];
};

// One read at the reader's offset; short only at the end of the file or on failure. It moves
// the file pointer rather than passing an OVERLAPPED offset: under Wine the latter made
// reading an archive about twice as slow as inflating it.
DWORD ReadAt(ArchiveFile& file, std::uint64_t offset, void* buffer, DWORD size)
{
    DWORD total = 0;
    for (; total < size && offset + total < file.lead; ++total) static_cast<unsigned char*>(buffer)[total] = 0;
    while (total < size) {
        std::uint64_t where = offset + total - file.lead;
        if (where != file.filePointer) {
            LARGE_INTEGER to;
            to.QuadPart = static_cast<LONGLONG>(where);
            if (!::SetFilePointerEx(file.handle, to, nullptr, FILE_BEGIN)) {
                file.failed = true;
                break;
            }
            file.filePointer = where;
        }
        DWORD got = 0;
        if (!::ReadFile(file.handle, static_cast<unsigned char*>(buffer) + total, size - total, &got, nullptr)) {
            file.failed = true;
            file.filePointer = ~std::uint64_t{0};
            break;
        }
        file.filePointer += got;
        if (got == 0) break;
        total += got;
    }
    return total;
}

voidpf ZCALLBACK OpenArchiveFile(voidpf, const void* file, int)
{
    // The "path" the reader is given is the already opened file.
    return const_cast<void*>(file);
}

uLong ZCALLBACK ReadArchiveFile(voidpf, voidpf stream, void* buffer, uLong size)
{
    auto& file = *static_cast<ArchiveFile*>(stream);
    ++file.calls;
    auto* out = static_cast<unsigned char*>(buffer);
    uLong done = 0;
    if (file.position >= file.windowStart && file.position < file.windowStart + file.windowLength) {
        std::uint64_t offset = file.position - file.windowStart;
        uLong n = static_cast<uLong>(std::min<std::uint64_t>(size, file.windowLength - offset));
        std::memcpy(out, file.window + offset, n);
        done = n;
        file.position += n;
    }
    uLong rest = size - done;
    if (rest == 0) return done;
    if (rest >= ReadWindow) {
        DWORD got = ReadAt(file, file.position, out + done, static_cast<DWORD>(rest));
        file.position += got;
        return done + got;
    }
    file.windowStart = file.position;
    file.windowLength = ReadAt(file, file.position, file.window, ReadWindow);
    uLong n = std::min<uLong>(rest, file.windowLength);
    std::memcpy(out + done, file.window, n);
    file.position += n;
    return done + n;
}

uLong ZCALLBACK WriteArchiveFile(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK TellArchiveFile(voidpf, voidpf stream)
{
    return static_cast<ArchiveFile*>(stream)->position;
}

long ZCALLBACK SeekArchiveFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& file = *static_cast<ArchiveFile*>(stream);
    ++file.calls;
    std::uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = file.position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = file.size; break;
    default: return -1;
    }
    // The reader passes backward moves as wrapped-around unsigned offsets.
    std::uint64_t target = base + offset;
    if (target > file.size) return -1;
    file.position = target;
    return 0;
}

int ZCALLBACK CloseArchiveFile(voidpf, voidpf stream)
{
    auto& file = *static_cast<ArchiveFile*>(stream);
    UniqueFile(file.handle).Reset();
    file.handle = INVALID_HANDLE_VALUE;
    return 0;
}

int ZCALLBACK ArchiveFileError(voidpf, voidpf stream)
{
    return static_cast<ArchiveFile*>(stream)->failed ? 1 : 0;
}

// What extraction needs of an entry beyond its public record.
struct EntryDetails {
    unsigned long flag = 0;
    unsigned long method = 0;
    unsigned long crc = 0;
    unsigned long dosDate = 0;
};

}  // namespace

struct ZipArchive {
    unzFile reader = nullptr;
    std::wstring rootDirectory;
    std::optional<std::string> password;
    std::unique_ptr<char[]> outputBuffer;
    ZipEntry cachedEntry;
    int cachedIndex = -1;

    EntryDetails cachedDetails;
    int entryCount = 0;
    int readerIndex = 0;  // the reader's current entry
    ArchiveFile file;
};

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

bool IsAbsolute(std::wstring_view path)
{
    return (!path.empty() && IsSeparator(path[0])) || (path.size() > 1 && path[1] == L':');
}

// Moves the reader to the entry: back to the first one for a lower index, then single
// forward steps. A step that fails leaves the reader stuck until it is sent back.
bool PositionReader(ZipArchive& archive, int index)
{
    if (index < archive.readerIndex) {
        archive.readerIndex = 0;
        if (unzGoToFirstFile(archive.reader) != UNZ_OK) return false;
    }
    while (archive.readerIndex < index) {
        ++archive.readerIndex;
        if (unzGoToNextFile(archive.reader) != UNZ_OK) return false;
    }
    return true;
}

std::uint32_t MapAttributes(unsigned long versionMadeBy, unsigned long external)
{
    unsigned host = (versionMadeBy >> 8) & 0xFF;
    std::uint32_t attributes = 0;
    if (host == 0 || host == 7 || host == 11 || host == 14) {
        if (external & 0x01) attributes |= AttrReadOnly;
        if (external & 0x02) attributes |= AttrHidden;
        if (external & 0x04) attributes |= AttrSystem;
        if (external & 0x10) attributes |= AttrDirectory;
        if (external & 0x20) attributes |= AttrArchive;
    } else {
        if (!(external & 0x00800000)) attributes |= AttrReadOnly;
        if (external & 0x40000000) attributes |= AttrDirectory;
        attributes |= AttrArchive;
    }
    return attributes;
}

// An invalid calendar date gives time 0, which SetFileTime leaves alone.
FILETIME DosDateTimeToFileTime(unsigned long dosDateTime)
{
    unsigned date = (dosDateTime >> 16) & 0xFFFF;
    unsigned time = dosDateTime & 0xFFFF;
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>((date >> 9) + 1980);
    local.wMonth = static_cast<WORD>((date >> 5) & 0x0F);
    local.wDay = static_cast<WORD>(date & 0x1F);
    local.wHour = static_cast<WORD>(time >> 11);
    local.wMinute = static_cast<WORD>((time >> 5) & 0x3F);
    local.wSecond = static_cast<WORD>((time & 0x1F) * 2);
    FILETIME localTime = {};
    FILETIME utc = {};
    if (!::SystemTimeToFileTime(&local, &localTime) || !::LocalFileTimeToFileTime(&localTime, &utc)) return {};
    return utc;
}

FILETIME UnixSecondsToFileTime(std::int32_t seconds)
{
    std::uint64_t ticks = static_cast<std::uint64_t>(static_cast<std::int64_t>(seconds) + 11644473600LL) * 10000000ULL;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

unsigned ReadLe16(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

std::int32_t ReadLe32(const unsigned char* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

// The first extended-timestamp block ("UT") of the local extra field replaces the times it carries.
void ApplyExtendedTimestamp(const std::vector<unsigned char>& extra, ZipEntry& entry)
{
    std::size_t pos = 0;
    while (extra.size() - pos >= 5) {
        unsigned id = ReadLe16(&extra[pos]);
        std::size_t dataSize = ReadLe16(&extra[pos + 2]);
        if (id == 0x5455) {
            std::size_t dataEnd = std::min(pos + 4 + dataSize, extra.size());
            unsigned flags = extra[pos + 4];
            std::size_t at = pos + 5;
            FILETIME* targets[] = {&entry.modificationTime, &entry.accessTime, &entry.creationTime};
            for (unsigned bit = 0; bit < 3; ++bit) {
                if (!(flags & (1u << bit))) continue;
                if (at + 4 <= dataEnd) *targets[bit] = UnixSecondsToFileTime(ReadLe32(&extra[at]));
                at += 4;
            }
            return;
        }
        pos += 4 + dataSize;
        if (pos >= extra.size()) return;
    }
}

ZipResult ReadRecord(ZipArchive& archive, int index, ZipEntry& entry, EntryDetails& details)
{
    if (index == archive.cachedIndex) {
        entry = archive.cachedEntry;
        details = archive.cachedDetails;
        return ZipResult::Ok;
    }
    if (!PositionReader(archive, index)) return ZipResult::ArchiveDamaged;

    unz_file_info64 info = {};
    char rawName[ZipNameLength] = {};
    if (unzGetCurrentFileInfo64(archive.reader, &info, rawName, sizeof rawName, nullptr, 0, nullptr, 0) != UNZ_OK)
        return ZipResult::ArchiveDamaged;
    // A name that does not fit would be cut into another name: refuse the entry instead.
    if (info.size_filename >= ZipNameLength) return ZipResult::ArchiveDamaged;
    if (info.compression_method != MethodStored && info.compression_method != MethodDeflated)
        return ZipResult::ArchiveDamaged;
    // Sizes past 32 bits (from a ZIP64 extra field) would be cut short in the record and
    // the entry written short as if it were whole.
    if (info.compressed_size > 0xFFFFFFFFu || info.uncompressed_size > 0xFFFFFFFFu) return ZipResult::ArchiveDamaged;

    // Opening the raw data stream makes the reader check the local header against the
    // central record; nothing is inflated or decrypted here.
    if (unzOpenCurrentFile2(archive.reader, nullptr, nullptr, 1) != UNZ_OK) {
        unzCloseCurrentFile(archive.reader);
        return ZipResult::ArchiveDamaged;
    }
    int extraSize = unzGetLocalExtrafield(archive.reader, nullptr, 0);
    std::vector<unsigned char> extra(extraSize > 0 ? static_cast<std::size_t>(extraSize) : 0);
    if (extraSize < 0 ||
        (extraSize > 0 &&
         unzGetLocalExtrafield(archive.reader, extra.data(), static_cast<unsigned>(extraSize)) != extraSize)) {
        unzCloseCurrentFile(archive.reader);
        return ZipResult::ReadFailed;
    }
    unzCloseCurrentFile(archive.reader);

    ZipEntry record;
    record.index = index;
    wchar_t wideName[ZipNameLength] = {};
    if (::MultiByteToWideChar(CP_UTF8, 0, rawName, -1, wideName, static_cast<int>(ZipNameLength)) == 0)
        wideName[0] = L'\0';
    std::wstring cleaned = CleanZipEntryName(wideName);
    if (cleaned.size() >= ZipNameLength) return ZipResult::ArchiveDamaged;
    std::copy(cleaned.begin(), cleaned.end(), record.name);
    record.name[cleaned.size()] = L'\0';
    record.attributes = MapAttributes(info.version, info.external_fa);
    record.compressedSize = static_cast<std::uint32_t>(info.compressed_size);
    record.uncompressedSize = static_cast<std::uint32_t>(info.uncompressed_size);
    FILETIME dosTime = DosDateTimeToFileTime(info.dosDate);
    record.accessTime = record.creationTime = record.modificationTime = dosTime;
    ApplyExtendedTimestamp(extra, record);

    details.flag = info.flag;
    details.method = info.compression_method;
    details.crc = info.crc;
    details.dosDate = info.dosDate;

    archive.cachedEntry = record;
    archive.cachedDetails = details;
    archive.cachedIndex = index;
    entry = record;
    return ZipResult::Ok;
}

// Traditional PKWARE encryption as the zip application note describes it.
class PkwareKeys {
public:
    explicit PkwareKeys(std::string_view password) : table(get_crc_table())
    {
        for (char c : password) Update(static_cast<unsigned char>(c));
    }
    unsigned char Decrypt(unsigned char cipher)
    {
        std::uint32_t temp = (keys[2] | 2) & 0xFFFF;
        auto plain = static_cast<unsigned char>(cipher ^ ((temp * (temp ^ 1)) >> 8));
        Update(plain);
        return plain;
    }

private:
    std::uint32_t Crc(std::uint32_t crc, unsigned char c) const
    {
        return static_cast<std::uint32_t>(table[(crc ^ c) & 0xFF]) ^ (crc >> 8);
    }
    void Update(unsigned char c)
    {
        keys[0] = Crc(keys[0], c);
        keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
        keys[2] = Crc(keys[2], static_cast<unsigned char>(keys[1] >> 24));
    }
    const z_crc_t* table;
    std::uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// Debian's minizip is built without its decryption, so encrypted entries are read raw from
// it and decrypted here; deflated data is then inflated with zlib as the reader would.
// Read has the reader's contract: bytes delivered, 0 at the end, negative on failure.
class DecryptingStream {
public:
    DecryptingStream(unzFile r, const EntryDetails& d, std::uint32_t uncompressedSize, std::string_view password)
        : reader(r), details(d), remaining(uncompressedSize), keys(password)
    {
    }
    ~DecryptingStream()
    {
        if (inflating) inflateEnd(&stream);
    }
    DecryptingStream(const DecryptingStream&) = delete;
    DecryptingStream& operator=(const DecryptingStream&) = delete;

    // Decrypts the encryption header; false when its check byte does not match.
    bool CheckHeader()
    {
        unsigned char header[EncryptionHeaderSize];
        if (unzReadCurrentFile(reader, header, EncryptionHeaderSize) != static_cast<int>(EncryptionHeaderSize))
            return false;
        unsigned char check = 0;
        for (unsigned char c : header) check = keys.Decrypt(c);
        unsigned char expected = (details.flag & FlagDataDescriptor) ? static_cast<unsigned char>(details.dosDate >> 8)
                                                                      : static_cast<unsigned char>(details.crc >> 24);
        return check == expected;
    }

    int Read(char* out, unsigned size)
    {
        unsigned wanted = static_cast<unsigned>(std::min<std::uint64_t>(size, remaining));
        if (wanted == 0) return 0;
        if (details.method == MethodStored) {
            int got = unzReadCurrentFile(reader, out, wanted);
            if (got <= 0) return got;
            Decrypt(out, static_cast<unsigned>(got));
            remaining -= static_cast<unsigned>(got);
            return got;
        }
        if (!inflating) {
            if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Z_MEM_ERROR;
            inflating = true;
            input = std::make_unique<char[]>(OutputChunk);
        }
        if (ended) return 0;
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = wanted;
        while (stream.avail_out > 0) {
            if (stream.avail_in == 0 && !inputDone) {
                int got = unzReadCurrentFile(reader, input.get(), OutputChunk);
                if (got < 0) return got;
                if (got == 0) {
                    inputDone = true;
                } else {
                    Decrypt(input.get(), static_cast<unsigned>(got));
                    stream.next_in = reinterpret_cast<Bytef*>(input.get());
                    stream.avail_in = static_cast<uInt>(got);
                }
            }
            int rc = inflate(&stream, Z_SYNC_FLUSH);
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (rc == Z_BUF_ERROR && inputDone) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) return rc < 0 ? rc : Z_DATA_ERROR;
        }
        unsigned produced = wanted - stream.avail_out;
        if (produced == 0 && !ended) return Z_BUF_ERROR;
        remaining -= produced;
        return static_cast<int>(produced);
    }

private:
    void Decrypt(char* data, unsigned size)
    {
        for (unsigned i = 0; i < size; ++i)
            data[i] = static_cast<char>(keys.Decrypt(static_cast<unsigned char>(data[i])));
    }

    unzFile reader;
    EntryDetails details;
    std::uint64_t remaining;
    PkwareKeys keys;
    z_stream stream = {};
    bool inflating = false;
    bool inputDone = false;
    bool ended = false;
    std::unique_ptr<char[]> input;
};

// Closes the entry's data stream on every way out of an extraction.
class CurrentFileGuard {
public:
    explicit CurrentFileGuard(unzFile r) : reader(r) {}
    ~CurrentFileGuard() { unzCloseCurrentFile(reader); }
    CurrentFileGuard(const CurrentFileGuard&) = delete;
    CurrentFileGuard& operator=(const CurrentFileGuard&) = delete;

private:
    unzFile reader;
};

}  // namespace

namespace {

wchar_t AsciiUpper(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Whether Windows opens a device for this path component: a device name alone, or with
// an extension, trailing dots or blanks after it, in any letter case.
bool IsDeviceName(std::wstring_view component)
{
    std::wstring_view stem = component.substr(0, component.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
    std::wstring upper;
    for (wchar_t c : stem) upper += AsciiUpper(c);
    for (std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (upper == device) return true;
    }
    if (upper.size() != 4 || (upper.compare(0, 3, L"COM") != 0 && upper.compare(0, 3, L"LPT") != 0)) return false;
    wchar_t digit = upper[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

}  // namespace

std::wstring CleanZipEntryName(std::wstring name)
{
    static constexpr std::wstring_view parents[] = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
    for (;;) {
        if (name.size() >= 2 && name[0] != L'\0' && name[1] == L':') {
            name.erase(0, 2);
            continue;
        }
        if (!name.empty() && IsSeparator(name[0])) {
            name.erase(0, 1);
            continue;
        }
        bool dropped = false;
        for (std::wstring_view parent : parents) {
            std::size_t at = name.find(parent);
            if (at != std::wstring::npos) {
                name.erase(0, at + parent.size());
                dropped = true;
                break;
            }
        }
        if (dropped) continue;
        if (name.size() >= 3 && name[0] == L'.' && name[1] == L'.' && IsSeparator(name[2])) {
            name.erase(0, 3);
            continue;
        }
        break;
    }
    // A component that names a device would send the entry's data to the device.
    std::wstring cleaned;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = name.find_first_of(L"\\/", start);
        std::wstring_view component(name.data() + start, (end == std::wstring::npos ? name.size() : end) - start);
        if (IsDeviceName(component)) cleaned += L'_';
        cleaned += component;
        if (end == std::wstring::npos) return cleaned;
        cleaned += name[end];
        start = end + 1;
    }
}

void CreateDirectoryChain(const wchar_t* base, const std::wstring& dir)
{
    std::wstring prefix = base ? base : L"";
    std::wstring full = prefix + dir;
    // The usual case, a folder made for an earlier entry: nothing on the way can be
    // missing, and one look answers it instead of one per level.
    if (!dir.empty() && ::GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    if (base && ::GetFileAttributesW(base) == INVALID_FILE_ATTRIBUTES) ::CreateDirectoryW(base, nullptr);
    if (dir.empty()) return;
    std::size_t last = dir.find_last_of(L"\\/");
    if (last != std::wstring::npos && last != 0) CreateDirectoryChain(base, dir.substr(0, last));
    if (::GetFileAttributesW(full.c_str()) == INVALID_FILE_ATTRIBUTES) ::CreateDirectoryW(full.c_str(), nullptr);
}

ZipArchive* OpenZipArchive(const std::wstring& path)
{
    auto archive = std::make_unique<ZipArchive>();

    wchar_t current[MAX_PATH] = {};
    DWORD length = ::GetCurrentDirectoryW(MAX_PATH, current);
    if (length > 0 && length < MAX_PATH) {
        archive->rootDirectory.assign(current, length);
        if (!IsSeparator(archive->rootDirectory.back())) archive->rootDirectory += L'\\';
    }

    UniqueFile handle(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return nullptr;
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(handle.Get(), &size)) return nullptr;
    archive->file.handle = handle.Release();
    unsigned char start[4] = {};
    if (ReadAt(archive->file, 0, start, 4) == 4 && std::memcmp(start, "PK\x05\x06", 4) == 0) archive->file.lead = 1;
    archive->file.failed = false;
    archive->file.size = static_cast<std::uint64_t>(size.QuadPart) + archive->file.lead;

    zlib_filefunc64_def functions = {};
    functions.zopen64_file = OpenArchiveFile;
    functions.zread_file = ReadArchiveFile;
    functions.zwrite_file = WriteArchiveFile;
    functions.ztell64_file = TellArchiveFile;
    functions.zseek64_file = SeekArchiveFile;
    functions.zclose_file = CloseArchiveFile;
    functions.zerror_file = ArchiveFileError;
    // From here on the reader owns the handle and closes it, also when it refuses the file.
    archive->reader = unzOpen2_64(&archive->file, &functions);
    if (!archive->reader) {
        CloseArchiveFile(nullptr, &archive->file);
        return nullptr;
    }
    unz_global_info64 global = {};
    if (unzGetGlobalInfo64(archive->reader, &global) != UNZ_OK || global.number_entry > 0xFFFF) {
        unzClose(archive->reader);
        return nullptr;
    }
    archive->entryCount = static_cast<int>(global.number_entry);
    return archive.release();
}

ZipResult GetZipEntry(ZipArchive* archive, int index, ZipEntry& entry)
{
    if (!archive || index < -1 || index >= archive->entryCount) return ZipResult::BadArgument;
    if (index == -1) {
        entry = ZipEntry{};
        entry.index = archive->entryCount;
        return ZipResult::Ok;
    }
    EntryDetails details;
    return ReadRecord(*archive, index, entry, details);
}

ZipResult ExtractZipEntry(ZipArchive* archive, int index, const std::wstring& targetPath)
{
    if (!archive || index < 0 || index >= archive->entryCount) return ZipResult::BadArgument;
    ZipEntry entry;
    EntryDetails details;
    ZipResult record = ReadRecord(*archive, index, entry, details);
    if (record != ZipResult::Ok) return record;
    // After a failed walk to another index the cached record can be ahead of the reader.
    if (!PositionReader(*archive, index)) return ZipResult::ArchiveDamaged;

    if (entry.attributes & AttrDirectory) {
        CreateDirectoryChain(IsAbsolute(targetPath) ? nullptr : archive->rootDirectory.c_str(), targetPath);
        return ZipResult::Ok;
    }

    std::size_t split = targetPath.find_last_of(L"\\/");
    std::wstring directory = split == std::wstring::npos ? std::wstring() : targetPath.substr(0, split + 1);
    std::wstring fileName = split == std::wstring::npos ? targetPath : targetPath.substr(split + 1);
    std::wstring fullPath;
    const wchar_t* base = archive->rootDirectory.c_str();
    if (directory.empty()) {
        fullPath = archive->rootDirectory + fileName;
    } else if (IsAbsolute(directory)) {
        fullPath = directory + fileName;
        base = nullptr;
    } else {
        fullPath = archive->rootDirectory + directory + fileName;
    }
    CreateDirectoryChain(base, directory);

    UniqueFile output(::CreateFileW(fullPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, entry.attributes,
                                    nullptr));
    if (!output) return ZipResult::CannotOpenFile;

    bool encrypted = (details.flag & FlagEncrypted) != 0;
    CurrentFileGuard stream(archive->reader);
    if (unzOpenCurrentFile2(archive->reader, nullptr, nullptr, encrypted ? 1 : 0) != UNZ_OK)
        return ZipResult::DecompressFailed;
    std::optional<DecryptingStream> decrypting;
    if (encrypted) {
        decrypting.emplace(archive->reader, details, entry.uncompressedSize, archive->password.value_or(""));
        if (!decrypting->CheckHeader()) return ZipResult::PasswordMismatch;
    }

    if (!archive->outputBuffer) archive->outputBuffer = std::make_unique<char[]>(OutputChunk);
    char* buffer = archive->outputBuffer.get();
    std::uint64_t delivered = 0;
    while (delivered < entry.uncompressedSize) {
        int got = decrypting ? decrypting->Read(buffer, OutputChunk)
                             : unzReadCurrentFile(archive->reader, buffer, OutputChunk);
        if (got < 0) return ZipResult::DecompressFailed;
        if (got == 0) {
            // A deflate stream may end before the recorded size; stored data may not.
            if (details.method == MethodDeflated) break;
            return ZipResult::DecompressFailed;
        }
        DWORD written = 0;
        if (!::WriteFile(output.Get(), buffer, static_cast<DWORD>(got), &written, nullptr) ||
            written != static_cast<DWORD>(got))
            return ZipResult::WriteFailed;
        delivered += static_cast<std::uint64_t>(got);
    }
    ::SetFileTime(output.Get(), &entry.creationTime, &entry.accessTime, &entry.modificationTime);
    return ZipResult::Ok;
}

void CloseZipArchive(ZipArchive* archive)
{
    if (!archive) return;
    if (archive->reader) {
        unzCloseCurrentFile(archive->reader);
        unzClose(archive->reader);
    }
    delete archive;
}

std::uint64_t ZipArchiveFileCalls(const ZipArchive* archive)
{
    return archive ? archive->file.calls : 0;
}
