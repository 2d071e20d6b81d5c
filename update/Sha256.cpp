#include "update/Sha256.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "common/CryptHandles.h"

namespace {

void PrintLine(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void PrintLastError(const char* prefix)
{
    DWORD error = ::GetLastError();
    std::printf("%s%lu\n", prefix, static_cast<unsigned long>(error));
    std::fflush(stdout);
}

}  // namespace

std::string Sha256Hex(const void* bytes, size_t length)
{
    UniqueCryptProvider provider;
    if (!::CryptAcquireContextW(provider.Put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return {};
    UniqueCryptHash hash;
    if (!::CryptCreateHash(provider.Get(), CALG_SHA_256, 0, 0, hash.Put())) return {};

    // CryptHashData takes a 32-bit length; a block past 4 GB is fed in pieces.
    static const BYTE kNothing = 0;
    const BYTE* data = length ? static_cast<const BYTE*>(bytes) : &kNothing;
    size_t left = length;
    do {
        DWORD piece = static_cast<DWORD>(std::min<size_t>(left, 0x80000000u));
        if (!::CryptHashData(hash.Get(), data, piece, 0)) return {};
        data += piece;
        left -= piece;
    } while (left > 0);

    DWORD size = 0;
    DWORD sizeLength = sizeof(size);
    if (!::CryptGetHashParam(hash.Get(), HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeLength, 0)) return {};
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

std::string HashFileSha256(const std::wstring& path)
{
    if (path.empty()) return {};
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
    const size_t size = static_cast<size_t>(fileSize.QuadPart);
    std::unique_ptr<BYTE[]> buffer = std::make_unique_for_overwrite<BYTE[]>(size);

    // Reads until the system reports the end; a file that grew past its size stops the
    // reading at the end of the buffer, probed with one spare byte.
    constexpr size_t kChunk = 16u << 20;
    size_t total = 0;
    for (;;) {
        BYTE spare = 0;
        BYTE* target = total < size ? buffer.get() + total : &spare;
        DWORD request = total < size ? static_cast<DWORD>(std::min(size - total, kChunk)) : 1;
        DWORD got = 0;
        if (!::ReadFile(file.Get(), target, request, &got, nullptr)) {
            PrintLastError("ReadFile failed: ");
            return {};
        }
        if (got == 0) break;
        if (total >= size) {
            total += got;
            break;
        }
        total += got;
    }
    if (total != size) {
        PrintLine("Readfile incomplete");
        return {};
    }
    file.Reset();
    return Sha256Hex(buffer.get(), size);
}
