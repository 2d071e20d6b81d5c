/*
 * Lets tests steer a support server through files in its folder, and compare log output as plain
 * text. A SupportServer reads its folder and port once, when it is made, while Requests reads the
 * record anew on each call. TestLog pairs a logger with a scratch folder, and Info, Warn, Error
 * and Secret build lines in the masked form that its Text returns. The swap attempts act on a path
 * alone and report whether Windows let them through.
 */
#include "update/tests/UpdateTestSupport.h"

#include <windows.h>

#include <objbase.h>

#include <cstdio>

#include "common/UniqueHandle.h"
#include "common/Utf.h"
#include "tests/support/TestSupport.h"
#include "update/HttpTransfer.h"

using namespace testing_support;

namespace update_testing {

namespace {

std::wstring WindowsRelative(std::string_view relative)
{
    std::wstring path = Utf8ToUtf16(relative);
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

void CreateParents(const std::wstring& path)
{
    // The search starts at 3 to pass the root of a drive path: C:\a\b\f.txt creates C:\a and
    // C:\a\b, but not the file name. Results are ignored because a folder that already exists also
    // counts as a failure.
    for (size_t i = path.find(L'\\', 3); i != std::wstring::npos; i = path.find(L'\\', i + 1))
        ::CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
}

std::string Tagged(std::string_view tag, std::string_view message)
{
    return "[T]" + std::string(tag) + ": " + std::string(message) + "\n";
}

}  // namespace

SupportServer::SupportServer(const wchar_t* variable) : dir(Env(variable))
{
    // Without a folder the port stays 0, and IsRunning reports false.
    if (dir.empty()) return;
    dir += L"\\";
    std::string text = ReadFileBytes(dir + L"port");
    // strtoul stops at the first character that is not a digit, so a line feed after the number
    // does no harm; empty text gives 0.
    port = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

SupportServer SupportServer::Free()
{
    return SupportServer(L"QLN_SUPPORT_FREE_DIR");
}

SupportServer SupportServer::Fixed()
{
    return SupportServer(L"QLN_SUPPORT_FIXED_DIR");
}

std::wstring SupportServer::Url(std::wstring_view path) const
{
    return L"https://localhost:" + std::to_wstring(port) + L"/" + std::wstring(path);
}

bool SupportServer::Put(std::string_view relative, std::string_view bytes) const
{
    std::wstring path = dir + L"scenario\\" + WindowsRelative(relative);
    CreateParents(path);
    return WriteFileBytes(path, bytes);
}

bool SupportServer::PutFaults(std::string_view relative, std::string_view tokens) const
{
    // The faults lie beside the file they apply to: a/b.json has a/b.json.faults.
    return Put(std::string(relative) + ".faults", tokens);
}

std::vector<std::string> SupportServer::Requests() const
{
    std::string text = ReadFileBytes(dir + L"record.log");
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text closed by a line feed counts as a line, so "A\nB\nC" gives A and B, and a record
    // still being written is not returned half done.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> SupportServer::RequestsContaining(std::string_view text) const
{
    std::vector<std::string> kept;
    for (std::string& line : Requests()) {
        if (line.find(text) != std::string::npos) kept.push_back(std::move(line));
    }
    return kept;
}

std::string UniqueName(std::string_view prefix)
{
    // Wine reuses process ids quickly, and the server keeps its request counters for the
    // whole run: a fresh GUID keeps every name apart.
    GUID guid = {};
    ::CoCreateGuid(&guid);
    char text[40];
    // 8 + 4 + 4 hex digits and the terminator take 17 of the 40 characters.
    std::snprintf(text, sizeof(text), "%08lx%04x%04x", static_cast<unsigned long>(guid.Data1), guid.Data2,
                  guid.Data3);
    return std::string(prefix) + "-" + text;
}

TestLog::TestLog(int32_t verbosity) : dir(MakeScratchDirectory(L"update-log"))
{
    logger = std::make_unique<Logger>(LogMode::File, verbosity);
    logger->Configure(dir, L"", L"test.log");
    logger->Open();
}

TestLog::~TestLog()
{
    // The logger goes first, since a log file still open could keep the folder from being removed.
    logger.reset();
    RemoveTree(dir);
}

std::string TestLog::Text() const
{
    return MaskLogTimestamps(ReadFileBytes(logger->LogPath()));
}

std::string Lines(std::initializer_list<std::string_view> lines)
{
    std::string text;
    // No separator is added, because the lines built by Info and its siblings already end in a
    // line feed.
    for (std::string_view line : lines) text += line;
    return text;
}

// The tags are padded to nine characters so that the colons line up: Info("x") gives "[T] [INFO]
// : x" and a line feed.
std::string Info(std::string_view message) { return Tagged(" [INFO]  ", message); }
std::string Warn(std::string_view message) { return Tagged(" [WARN]  ", message); }
std::string Error(std::string_view message) { return Tagged(" [ERROR] ", message); }
std::string Secret(std::string_view message) { return Tagged(" [SECRET]", message); }

std::string Join(const std::vector<uint32_t>& values)
{
    std::string text;
    // The separator is chosen before the number is appended, so the first value gets none and an
    // empty list gives an empty string.
    for (uint32_t v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
    return text;
}

// An attempt that works can change the file: the first two leave other content behind and the last
// removes it. A test that needs the original bytes again must write them anew.
const SwapAttempt kSwapAttempts[4] = {
    {"overwrite",
     [](const std::wstring& path) {
         // Every kind of sharing is granted here, so a sharing refusal comes from how the other
         // handle was opened.
         UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
         DWORD written = 0;
         return file && ::WriteFile(file.Get(), "MZ", 2, &written, nullptr) && written == 2;
     }},
    {"replace by rename",
     [](const std::wstring& path) {
         std::wstring other = path + L".other";
         if (!WriteFileBytes(other, "MZ other")) return false;
         // After a failed move the delete below clears the leftover; after a successful one that
         // name is already gone.
         bool moved = ::MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
         ::DeleteFileW(other.c_str());
         return moved;
     }},
    {"rename away",
     [](const std::wstring& path) {
         std::wstring away = path + L".away";
         // Without the replace flag an existing .away file also makes this fail. On success the
         // file is renamed back, so later attempts find it in place.
         if (!::MoveFileExW(path.c_str(), away.c_str(), 0)) return false;
         ::MoveFileExW(away.c_str(), path.c_str(), 0);
         return true;
     }},
    {"delete", [](const std::wstring& path) { return ::DeleteFileW(path.c_str()) != FALSE; }},
};

}  // namespace update_testing
