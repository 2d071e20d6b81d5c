/*
 * Computes SHA-256 digests of a memory block or a file through one hashing class that is fed in
 * pieces and remembers a failure. Both entry points build a stream, add bytes and ask for the text
 * once at the end, so an earlier hashing failure surfaces there as an empty string. The file
 * variant also compares the bytes read with the size taken at the start, and gives no digest when
 * they differ.
 */
#include "update/Sha256.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <new>

#include "common/CryptHandles.h"

namespace {

void PrintLine(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void PrintLastError(const char* prefix)
{
    // Read first, since printf may change the last error.
    DWORD error = ::GetLastError();
    std::printf("%s%lu\n", prefix, static_cast<unsigned long>(error));
    std::fflush(stdout);
}

// One SHA-256 computation fed in pieces; Hex is the digest text, empty after any failure.
class Sha256Stream {
public:
    Sha256Stream()
    {
        ok = ::CryptAcquireContextW(provider.Put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
             ::CryptCreateHash(provider.Get(), CALG_SHA_256, 0, 0, hash.Put());
    }

    void Add(const BYTE* data, size_t length)
    {
        // CryptHashData takes a 32-bit length; a block past 4 GB is fed in pieces.
        static const BYTE kNothing = 0;
        // Empty input still makes one pass through the loop, with a valid pointer even when the
        // caller gave null.
        if (length == 0) data = &kNothing;
        do {
            // A piece is at most 2 GiB: a 5 GiB block is hashed as 2, 2 and 1 GiB.
            DWORD piece = static_cast<DWORD>(std::min<size_t>(length, 0x80000000u));
            if (ok && !::CryptHashData(hash.Get(), data, piece, 0)) ok = false;
            data += piece;
            length -= piece;
        } while (length > 0);
    }

    std::string Hex()
    {
        if (!ok) return {};
        DWORD size = 0;
        DWORD sizeLength = sizeof(size);
        if (!::CryptGetHashParam(hash.Get(), HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0)) return {};
        // This bound keeps the next call inside digest; SHA-256 needs 32 of the 64 bytes.
        if (size == 0 || size > 64) return {};
        BYTE digest[64] = {};
        DWORD digestLength = size;
        if (!::CryptGetHashParam(hash.Get(), HP_HASHVAL, digest, &digestLength, 0)) return {};

        static const char kHex[] = "0123456789abcdef";
        std::string text;
        text.reserve(digestLength * 2);
        for (DWORD i = 0; i < digestLength; ++i) {
            text += kHex[digest[i] >> 4];
            text += kHex[digest[i] & 0x0F];
        }
        return text;
    }

private:
    // Declared before hash so that it is destroyed after it: the hash object is released while its
    // provider is still open.
    UniqueCryptProvider provider;
    UniqueCryptHash hash;
    bool ok = false;
};

}  // namespace

std::string Sha256Hex(const void* bytes, size_t length)
{
    Sha256Stream stream;
    stream.Add(static_cast<const BYTE*>(bytes), length);
    return stream.Hex();
}

std::string HashFileSha256(const std::wstring& path)
{
    if (path.empty()) return {};
    // Sharing for reading is compatible with the hold DownloadPack has on the pack during this
    // call. A file that is open for writing elsewhere fails to open here.
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        PrintLastError("Open file failed: ");
        return {};
    }
    LARGE_INTEGER fileSize = {};
    if (!::GetFileSizeEx(file.Get(), &fileSize)) {
        PrintLastError("GetFileSize failed: ");
        return {};
    }
    const std::uint64_t size = static_cast<std::uint64_t>(fileSize.QuadPart);

    // The file goes through one fixed piece of memory, whatever its size.
    constexpr DWORD kPiece = 1u << 20;
    std::unique_ptr<BYTE[]> piece(new (std::nothrow) BYTE[kPiece]);
    if (!piece) return {};
    Sha256Stream digest;
    // Reads until the system reports the end; a file that grew past its size stops the
    // reading one byte after it.
    std::uint64_t total = 0;
    for (;;) {
        std::uint64_t left = size - std::min(total, size);
        // One byte more than is left is requested, so that growth shows. For a 10-byte file the
        // first request is 11 and returns 10, then a request of 1 returns 0 and ends the loop.
        DWORD request = left < kPiece ? static_cast<DWORD>(left) + 1 : kPiece;
        DWORD got = 0;
        if (!::ReadFile(file.Get(), piece.get(), request, &got, nullptr)) {
            PrintLastError("ReadFile failed: ");
            return {};
        }
        if (got == 0) break;
        total += got;
        if (total > size) break;
        digest.Add(piece.get(), got);
    }
    // Catches a file that shrank as well as one that grew.
    if (total != size) {
        PrintLine("Readfile incomplete");
        return {};
    }
    file.Reset();
    return digest.Hex();
}
