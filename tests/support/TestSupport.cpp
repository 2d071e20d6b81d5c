/*
 * Helpers for tests: they read the environment, make and delete scratch directories, read and
 * write files as raw bytes, mask log stamps and swap the sleep function for a recorder.
 * MakeScratchDirectory relies on RemoveTree to start empty. Windows call failures are not thrown:
 * some come back as an empty value or false, while directory creation and removal report nothing.
 */
#include "tests/support/TestSupport.h"

#include <atomic>
#include <utility>
#include <regex>
#include <vector>

#include "common/Paths.h"
#include "common/Sleep.h"
#include "common/UniqueHandle.h"
#include "common/Utf.h"

namespace testing_support {

std::wstring Env(const wchar_t* name)
{
    // The first call counts the terminating null, the second does not: for "abc" n is 4, then 3,
    // and the resize drops the spare character.
    DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = ::GetEnvironmentVariableW(name, value.data(), n);
    value.resize(n);
    return value;
}

std::wstring MakeScratchDirectory(std::wstring_view name)
{
    static std::atomic<unsigned> counter{0};
    std::wstring root = GetTempDirectory() + L"qln-tests\\";
    ::CreateDirectoryW(root.c_str(), nullptr);
    std::wstring dir = root + std::wstring(name) + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                       std::to_wstring(counter++) + L"\\";
    // Process ids are reused, so an earlier run may have left a directory of this same name, such
    // as a-12-0.
    RemoveTree(dir);
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void RemoveTree(const std::wstring& path)
{
    // An empty path would mean the current directory: never that.
    if (path.empty()) return;
    // The \\?\ form keeps names that ordinary paths would alter (trailing dots) reachable.
    std::wstring dir = EnsureTrailingBackslash(path);
    // Nested calls pass a path that already has the prefix; its second character is a backslash,
    // so it is not added twice.
    if (dir.size() > 2 && dir[1] == L':') dir = L"\\\\?\\" + dir;
    WIN32_FIND_DATAW data;
    UniqueFindHandle find(::FindFirstFileW((dir + L"*").c_str(), &data));
    if (find) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = dir + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                ::SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(full.c_str());
            }
        } while (::FindNextFileW(find.Get(), &data));
    }
    // An open search handle keeps the directory in use, so it is closed before the removal.
    find.Reset();
    ::SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(dir.c_str());
}

std::string ReadFileBytes(const std::wstring& path, bool* ok)
{
    if (ok) *ok = false;
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {};
    std::string bytes;
    std::vector<char> buffer(64 * 1024);
    DWORD got = 0;
    while (::ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0)
        bytes.append(buffer.data(), got);
    // Lets a caller tell an empty file from one that could not be opened.
    if (ok) *ok = true;
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, std::string_view bytes)
{
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool FileExists(const std::wstring& path) { return IsExistingFile(path); }

bool DirectoryExists(const std::wstring& path)
{
    DWORD a = ::GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a directory.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Narrow(std::wstring_view text) { return Utf16ToUtf8(text); }

std::string MaskLogTimestamps(const std::string& log)
{
    static const std::regex stamp(R"((^|\n)\[\d{4}-\d{2}-\d{2}-\d{2}:\d{2}:\d{2}\])");
    // $1 puts back the newline that the match consumed, so lines stay separate; stamps further
    // along a line are left alone.
    return std::regex_replace(log, stamp, "$1[T]");
}

RecordedSleeps::RecordedSleeps() : calls(std::make_shared<std::vector<uint32_t>>())
{
    // The lambda shares ownership of the list, so recording never depends on this object's
    // lifetime.
    previous = ReplaceSleepFunction([record = calls](uint32_t milliseconds) { record->push_back(milliseconds); });
}

RecordedSleeps::~RecordedSleeps()
{
    // Nested recorders must end in reverse order, or a finished one is installed again.
    ReplaceSleepFunction(std::move(previous));
}

}  // namespace testing_support
