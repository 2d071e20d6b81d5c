#pragma once
// Small helpers for the Wine test programs: real files in fresh scratch folders.
#include <windows.h>

#include <string>
#include <string_view>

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

}  // namespace testing_support
