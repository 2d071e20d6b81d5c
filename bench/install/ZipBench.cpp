// Extraction benchmark under Wine: our UnzipPack, or the bare minizip read loop that any
// extractor on this reader needs at least (the floor). Prints "seconds peak-working-set-MB"
// of the extraction into RESULT.
//   ZipBench ours  DOWNLOAD_DIR SUBFOLDER RESULT   (the pack is DOWNLOAD_DIR\SUBFOLDER\QLN.zip)
//   ZipBench floor ARCHIVE DEST_DIR RESULT
#include <windows.h>
#include <psapi.h>
#include <unzip.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/Logger.h"
#include "common/Paths.h"
#include "common/UniqueHandle.h"
#include "update/VarnexTidewireDownloader.h"

namespace {

double Now()
{
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Only UnzipPack is timed: the logger's last line is written through to the disk and
// would charge the extraction with flushing everything it wrote.
bool RunOurs(const std::wstring& downloadDir, const std::wstring& subfolder, double& seconds)
{
    Logger log(LogMode::File, 2);
    log.Configure(downloadDir, L"", L"bench.log");
    log.Open();
    VarnexTidewireDownloader downloader(L"BENCH", L"OS", EnsureTrailingBackslash(downloadDir), subfolder, log);
    double start = Now();
    bool ok = downloader.UnzipPack();
    seconds = Now() - start;
    return ok;
}

// What the reader itself needs: open, walk, inflate in 16 KB chunks, write; folders are
// created once each.
bool RunFloor(const std::wstring& archive, const std::wstring& destination)
{
    std::string narrow(archive.begin(), archive.end());
    unzFile zip = unzOpen64(narrow.c_str());
    if (!zip) return false;
    std::vector<char> buffer(16384);
    std::set<std::wstring> made;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[260];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        std::wstring target = destination;
        for (const char* p = name; *p; ++p) target += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
        for (std::size_t at = target.find(L'\\', destination.size()); at != std::wstring::npos;
             at = target.find(L'\\', at + 1)) {
            std::wstring folder = target.substr(0, at);
            if (made.insert(folder).second) ::CreateDirectoryW(folder.c_str(), nullptr);
        }
        if (target.back() == L'\\') continue;
        UniqueFile file(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) continue;
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            int got;
            DWORD written;
            while ((got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0)
                ::WriteFile(file.Get(), buffer.data(), static_cast<DWORD>(got), &written, nullptr);
            unzCloseCurrentFile(zip);
        }
    }
    unzClose(zip);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5) return 2;
    std::wstring mode = argv[1];
    double seconds = 0;
    bool ok = false;
    if (mode == L"ours") {
        ok = RunOurs(argv[2], argv[3], seconds);
    } else if (mode == L"floor") {
        double start = Now();
        ok = RunFloor(argv[2], argv[3]);
        seconds = Now() - start;
    }
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
    FILE* result = _wfopen(argv[4], L"w");
    if (!result) return 3;
    std::fprintf(result, "%.4f %.1f\n", seconds, static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0));
    std::fclose(result);
    return ok ? 0 : 1;
}
