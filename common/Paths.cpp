/*
 * Asks Windows for well-known folders and file attributes; a failed folder query gives an empty
 * string, which EnsureTrailingBackslash leaves empty so that it cannot turn into the root path.
 */
#include "common/Paths.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

std::wstring EnsureTrailingBackslash(std::wstring_view path)
{
    std::wstring result(path);
    if (!result.empty() && result.back() != L'\\') result.push_back(L'\\');
    return result;
}

std::wstring GetTempDirectory()
{
    wchar_t buffer[MAX_PATH];
    DWORD n = ::GetTempPathW(MAX_PATH, buffer);
    // A result above the buffer size is the size needed, not a path: treat it as failure.
    if (n == 0 || n >= MAX_PATH) return {};
    return std::wstring(buffer, n);
}

std::wstring GetSystemDirectoryPath()
{
    wchar_t buffer[MAX_PATH];
    UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    return EnsureTrailingBackslash(std::wstring_view(buffer, n));
}

std::wstring GetLocalAppDataDirectory()
{
    PWSTR raw = nullptr;
    std::wstring path;
    // The path is copied out before the buffer is released, and the release runs on failure too:
    // the shell requires it either way, and CoTaskMemFree accepts null.
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw)) && raw)
        path = raw;
    ::CoTaskMemFree(raw);
    return EnsureTrailingBackslash(path);
}

bool IsExistingFile(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A path whose attributes cannot be read counts as no file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
