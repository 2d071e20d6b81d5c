#pragma once
// Well-known directories and path joining. Every helper returns a new string and never
// fails: a failure of the system call yields the empty string.
#include <string>
#include <string_view>

// The path with one backslash appended unless it is empty or already ends with one.
std::wstring EnsureTrailingBackslash(std::wstring_view path);
// The user's temporary directory as the system reports it (with its trailing backslash).
std::wstring GetTempDirectory();
// The system directory with a trailing backslash.
std::wstring GetSystemDirectoryPath();
// The user's local application-data directory, created when missing, with a trailing backslash.
std::wstring GetLocalAppDataDirectory();

// Whether a file (not a folder) exists at the path.
bool IsExistingFile(const std::wstring& path);
