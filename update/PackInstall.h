#pragma once
// The pieces of the pack installation that guard the installer between its signature
// check and its start.
#include <string>

#include "common/UniqueHandle.h"

// Opens the installer for reading, sharing it for reading only: while the handle lives,
// no process can write, rename or delete the file. Invalid when the file cannot be opened so.
UniqueFile HoldInstallerFile(const std::wstring& path);

// The absolute form of path (GetFullPathNameW) when it lies inside folder, compared on
// whole path components without regard to letter case; empty otherwise.
std::wstring ResolveInsideFolder(const std::wstring& path, const std::wstring& folder);
