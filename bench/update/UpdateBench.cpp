// Download and hash of one pack, in one of two forms, timed inside the process:
//   UpdateBench ours  URL HASH WORKDIR   the engine's DownloadPack (probe, download, hash)
//   UpdateBench floor URL WORKDIR        bare 1024-byte InternetReadFile loop into a file,
//                                        then CryptoAPI SHA-256 of the file in 1 MB reads
//   UpdateBench parts URL WORKDIR        where ours spends its time: probe, download, hash
// Prints one line: "<mode> ok=<0|1> wall_s=<seconds> bytes=<size> peak_ws=<bytes>".
#include <windows.h>
#include <psapi.h>
#include <wincrypt.h>
#include <wininet.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/Logger.h"
#include "common/Utf.h"
#include "update/HttpTransfer.h"
#include "update/Sha256.h"
#include "update/VarnexTidewireDownloader.h"

namespace {

// Reads the size from the file's attributes without opening it; 0 also stands for a file that
// cannot be found, so a run that left no file prints bytes=0.
uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined. High 1 and low 5 give 4294967301.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Fetches url into path, then hashes the finished file in a second pass. The digest is computed
// for its cost alone: it is neither compared nor returned, so true means that the hash could be
// finished.
bool Floor(const std::wstring& url, const std::wstring& path)
{
    // Declared before the request, so it is destroyed after it: the session outlives the handle
    // opened from it.
    UniqueInternetHandle internet(::InternetOpenW(L"", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!internet) return false;
    UniqueInternetHandle request(::InternetOpenUrlW(internet.Get(), url.c_str(), nullptr, 0, 0x84000100, 0));
    if (!request) return false;
    {
        // The block ends this handle's life before the hashing part. It is opened with share mode
        // 0, so opening the same path again while it lives would fail with a sharing violation.
        UniqueFile file(
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        BYTE buffer[1024];
        DWORD got = 0;
        // A successful read of 0 bytes marks the end of the response, hence the second condition.
        while (::InternetReadFile(request.Get(), buffer, sizeof(buffer), &got) && got > 0) {
            DWORD written = 0;
            if (!::WriteFile(file.Get(), buffer, got, &written, nullptr)) return false;
        }
    }
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, which plain hashing does not need;
    // PROV_RSA_AES is the provider type that offers SHA-256.
    if (!::CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return false;
    bool ok = ::CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    std::vector<BYTE> chunk(1 << 20);
    DWORD got = 0;
    // ok comes first so that a failed CryptHashData ends the loop before another read. A file of
    // 2.5 MB takes three reads with data and a fourth that returns 0 bytes.
    while (ok && file && ::ReadFile(file.Get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr) &&
           got > 0)
        ok = ::CryptHashData(hash, chunk.data(), got, 0);
    BYTE digest[32];
    DWORD length = sizeof(digest);
    ok = ok && file && ::CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
    // The hash object belongs to the provider, so it goes before the provider's context is
    // released.
    if (hash) ::CryptDestroyHash(hash);
    ::CryptReleaseContext(provider, 0);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring mode = argc > 1 ? argv[1] : L"";
    // argc counts the program name too: mode, URL, HASH and WORKDIR make 5, without HASH 4.
    if (!((mode == L"ours" && argc == 5) || ((mode == L"floor" || mode == L"parts") && argc == 4))) {
        std::fprintf(stderr, "usage: UpdateBench ours URL HASH WORKDIR | floor|parts URL WORKDIR\n");
        return 2;
    }
    std::wstring url = argv[2];
    // Used below as a bare prefix for file names, so WORKDIR has to end with a backslash: C:\b
    // would give C:\bfloor.bin.
    std::wstring workDir = mode == L"ours" ? argv[4] : argv[3];

    // This mode prints its own line of step times and returns 0 whatever the steps gave; a failure
    // shows in the printed status, outcome or hash word.
    if (mode == L"parts") {
        auto t0 = std::chrono::steady_clock::now();
        uint32_t status = QueryHttpStatus(url);
        auto t1 = std::chrono::steady_clock::now();
        TransferResult r = DownloadToFile(url, workDir + L"parts.bin");
        auto t2 = std::chrono::steady_clock::now();
        std::string digest = HashFileSha256(workDir + L"parts.bin");
        auto t3 = std::chrono::steady_clock::now();
        using Seconds = std::chrono::duration<double>;
        std::printf("probe %u %.3f s, download %u %.3f s, hash %s %.3f s\n", status, Seconds(t1 - t0).count(),
                    r.outcome, Seconds(t2 - t1).count(), digest.empty() ? "failed" : "ok", Seconds(t3 - t2).count());
        return 0;
    }

    // The clock starts before the logger is set up and stops after the mode's block has closed, so
    // ours also pays for opening its log and for destroying the logger and downloader.
    auto start = std::chrono::steady_clock::now();
    bool ok = false;
    std::wstring path;
    if (mode == L"ours") {
        Logger logger(LogMode::File, 2);
        logger.Configure(workDir, L"", L"bench.log");
        logger.Open();
        VarnexTidewireDownloader downloader(L"Bench", L"Win11", workDir, L"Quillon", logger);
        // Filled in by hand from the command line, so DownloadPack can run without a catalog
        // having been parsed.
        downloader.targetInfo = {Utf16ToUtf8(url), "Setup.exe", "", Utf16ToUtf8(argv[3])};
        ok = downloader.DownloadPack();
        path = downloader.PackPath();
    } else {
        path = workDir + L"floor.bin";
        ok = Floor(url, path);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The peak covers the whole life of the process, not just the timed part, so comparing two
    // modes takes one process for each.
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
    std::printf("%ls ok=%d wall_s=%.3f bytes=%llu peak_ws=%llu\n", mode.c_str(), ok ? 1 : 0, seconds,
                static_cast<unsigned long long>(FileSize(path)),
                static_cast<unsigned long long>(counters.PeakWorkingSetSize));
    return ok ? 0 : 1;
}
