#pragma once
// The tool's own temporary folder: a fresh folder below the user's temporary directory,
// never the engine's work folder, removed with everything in it when the owner goes.
#include <string>

class ScratchFolder {
public:
    // Creates "QLNCatalogCheck-<process id>-<n>" in the temporary directory; Path() is
    // empty when that failed.
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // With a trailing backslash.
    const std::wstring& Path() const { return path; }
    // A new, empty subfolder of it, with a trailing backslash; empty on failure.
    std::wstring MakeSubfolder(const std::wstring& name) const;

private:
    std::wstring path;
};

// Deletes a folder and everything below it, read-only files included.
void RemoveFolderTree(const std::wstring& folder);
