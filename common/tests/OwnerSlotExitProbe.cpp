// OwnerSlotExitProbe FILE: installs three objects in owner slots, replaces one of them,
// and returns from the entry; each destruction appends its name to FILE, so the test can
// read back the order in which normal exit destroyed them.
#include <windows.h>

#include <memory>
#include <string>

#include "common/OwnerSlot.h"
#include "common/UniqueHandle.h"

namespace {

std::wstring gRecordPath;

void Record(const char* text)
{
    UniqueFile file(::CreateFileW(gRecordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ::WriteFile(file.Get(), text, static_cast<DWORD>(std::char_traits<char>::length(text)), &written, nullptr);
}

struct Named {
    explicit Named(const char* n) : name(n) {}
    ~Named() { Record(name); }
    const char* name;
};
struct LoggerTag {};
struct ImagesTag {};
struct ControllerTag {};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) return 2;
    gRecordPath = argv[1];
    OwnerSlot<Named, LoggerTag>::Emplace("logger-old ");
    OwnerSlot<Named, LoggerTag>::Emplace("logger ");
    OwnerSlot<Named, ImagesTag>::Emplace("images ");
    OwnerSlot<Named, ControllerTag>::Emplace("controller ");
    Record("| ");
    return 0;
}
