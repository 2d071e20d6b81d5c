#pragma once
// Small helpers for the Wine test programs: real files in fresh scratch folders.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// An environment variable (set by ctest), or the empty string.
std::wstring Env(const wchar_t* name);

// A fresh, empty folder below the temporary directory, with a trailing backslash.
std::wstring MakeScratchDirectory(std::wstring_view name);
// Deletes a folder and everything below it; missing is fine.
void RemoveTree(const std::wstring& path);

// The whole file, read with read, write and delete sharing. Empty when it cannot be read
// (then *ok is false).
std::string ReadFileBytes(const std::wstring& path, bool* ok = nullptr);
bool WriteFileBytes(const std::wstring& path, std::string_view bytes);
bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);

std::string Narrow(std::wstring_view text);  // UTF-8, for failure messages

// Replaces each "[yyyy-mm-dd-hh:mm:ss]" at the start of a log line by "[T]", so that whole
// lines can be compared exactly; a timestamp of another shape stays and fails the comparison.
std::string MaskLogTimestamps(const std::string& log);

// Records the waits of the time seam (in milliseconds) instead of sleeping, while it lives.
class RecordedSleeps {
public:
    RecordedSleeps();
    ~RecordedSleeps();
    RecordedSleeps(const RecordedSleeps&) = delete;
    RecordedSleeps& operator=(const RecordedSleeps&) = delete;

    const std::vector<uint32_t>& Calls() const { return *calls; }

private:
    std::shared_ptr<std::vector<uint32_t>> calls;
    std::function<void(uint32_t)> previous;
};

}  // namespace testing_support
