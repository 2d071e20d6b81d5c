// Linked into the test build of QLNEngineUI (the same sources otherwise): every wait of
// the time seam is recorded, in milliseconds one per line, in the program's own path +
// ".sleeps.txt", and returns at once. The shipped program has no such switch.
#include <windows.h>

#include <string>

#include "common/Sleep.h"
#include "common/UniqueHandle.h"

namespace {

void RecordSleep(uint32_t milliseconds)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = std::wstring(self) + L".sleeps.txt";
    UniqueFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string line = std::to_string(milliseconds) + "\n";
    DWORD written = 0;
    if (file) ::WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Installed before the program's entry runs.
[[maybe_unused]] const bool recordedClockInstalled = (ReplaceSleepFunction(&RecordSleep), true);

}  // namespace
