/*
 * Gives the tool a folder of its own for as long as a ScratchFolder lives and deletes the whole
 * tree afterwards. An empty path marks a failed creation; MakeSubfolder and the destructor then do
 * nothing.
 */
#include "catalogcheck/ScratchFolder.h"

#include <windows.h>

#include "common/Paths.h"
#include "common/UniqueHandle.h"

ScratchFolder::ScratchFolder()
{
    const std::wstring temp = GetTempDirectory();
    if (temp.empty()) return;
    const std::wstring stem = temp + L"QLNCatalogCheck-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
    // A folder left by an earlier process with the same id is not ours: take the next name.
    for (int n = 0; n < 100; ++n) {
        std::wstring candidate = stem + std::to_wstring(n);
        // Creating is also the test for a free name: the call succeeds only if it made the folder
        // itself, so two owners cannot get the same one.
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            path = EnsureTrailingBackslash(candidate);
            return;
        }
        // With any other error, such as denied access, the next name would fail as well.
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
}

ScratchFolder::~ScratchFolder()
{
    if (!path.empty()) RemoveFolderTree(path);
}

std::wstring ScratchFolder::MakeSubfolder(const std::wstring& name) const
{
    if (path.empty()) return {};
    std::wstring folder = path + name;
    // Fails for a name that exists, which is why a returned folder is always new.
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) return {};
    return EnsureTrailingBackslash(folder);
}

// Works from the leaves up, since Windows removes only empty directories. Errors are passed over,
// and what cannot be deleted stays.
void RemoveFolderTree(const std::wstring& folder)
{
    if (folder.empty()) return;  // never the current directory
    const std::wstring base = EnsureTrailingBackslash(folder);
    WIN32_FIND_DATAW found;
    UniqueFindHandle search(::FindFirstFileW((base + L"*").c_str(), &found));
    if (search) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = base + name;
            // A reparse point is removed as a link; what it points at is left alone.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveFolderTree(child);
                continue;
            }
            ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // DeleteFileW refuses a link to a directory; RemoveDirectoryW then removes the link
            // itself.
            if (!::DeleteFileW(child.c_str())) ::RemoveDirectoryW(child.c_str());
        } while (::FindNextFileW(search.Get(), &found));
    }
    // An open search keeps the directory in use, so it is closed before the removal.
    search.Reset();
    ::SetFileAttributesW(base.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(base.c_str());
}
