#pragma once
// What the update tests share: the local support server's folder, a log file read back
// with masked timestamps, and recorded retry waits (from the common test support).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Logger.h"
#include "tests/support/TestSupport.h"

namespace update_testing {

// One running support server, found through its folder (QLN_SUPPORT_FREE_DIR or
// QLN_SUPPORT_FIXED_DIR): its port file, its scenario folder and its request record.
class SupportServer {
public:
    static SupportServer Free();
    static SupportServer Fixed();

    bool IsRunning() const { return port != 0; }
    uint32_t Port() const { return port; }
    // https://localhost:PORT/ + path
    std::wstring Url(std::wstring_view path) const;
    // Writes a file below the scenario folder (creating its folders); relative uses "/".
    bool Put(std::string_view relative, std::string_view bytes) const;
    // The faults for the requests answered from that file, one token per request.
    bool PutFaults(std::string_view relative, std::string_view tokens) const;
    // Every request line the server received so far.
    std::vector<std::string> Requests() const;
    // The request lines that contain text.
    std::vector<std::string> RequestsContaining(std::string_view text) const;

private:
    explicit SupportServer(const wchar_t* variable);
    std::wstring dir;
    uint32_t port = 0;
};

// A name that no other test of this run uses: prefix-<random hex>.
std::string UniqueName(std::string_view prefix);

// A file-mode logger in a scratch folder, at the verbosity asked for.
class TestLog {
public:
    explicit TestLog(int32_t verbosity = 3);
    ~TestLog();
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;

    Logger& Get() { return *logger; }
    // The file so far, each line's timestamp replaced by "[T]".
    std::string Text() const;

private:
    std::wstring dir;
    std::unique_ptr<Logger> logger;
};

using testing_support::RecordedSleeps;

// Joins lines of the form "[T]" + tag + ": " + message, each with its line feed.
std::string Lines(std::initializer_list<std::string_view> lines);
std::string Info(std::string_view message);
std::string Warn(std::string_view message);
std::string Error(std::string_view message);
std::string Secret(std::string_view message);

std::string Join(const std::vector<uint32_t>& values);  // "60000, 300000", for messages

// Ways another process could put a different file in the place of one that is held:
// overwrite it, replace it by a rename, rename it away, delete it. True when it worked.
struct SwapAttempt {
    const char* name;
    bool (*attempt)(const std::wstring& path);
};
extern const SwapAttempt kSwapAttempts[4];

}  // namespace update_testing
