// A helper that the whole-program tests of QLNEngineUI run beside it: it reads the popup
// and its buttons as the window system has them, pokes the popup the way the system
// would, and prepares or reads the registry key, printing "name=value" lines in UTF-8.
//   EngineProbe popup | close | move X Y | displaychange | paths
//               reg-clear | reg-read | reg-set NAME N | reg-set-string NAME TEXT
#include <windows.h>

#include <cwchar>
#include <string>

#include "common/Paths.h"
#include "common/UniqueHandle.h"
#include "common/Utf.h"
#include "tests/support/ProbeOutput.h"

namespace {

using namespace probe_output;

const wchar_t* const kKeyPath = L"SOFTWARE\\QLNEngineUI";
const wchar_t* const kPopupClass = L"UI";

HWND Popup()
{
    return ::FindWindowW(kPopupClass, nullptr);
}

int ProbePopup()
{
    HWND popup = Popup();
    PrintNumber(L"found", popup != nullptr);
    if (!popup) return 0;
    PrintPlacement(popup);
    PrintNumber(L"visible", ::IsWindowVisible(popup));
    PrintNumber(L"style", static_cast<DWORD>(::GetWindowLongW(popup, GWL_STYLE)));
    PrintNumber(L"exstyle", static_cast<DWORD>(::GetWindowLongW(popup, GWL_EXSTYLE)));
    PrintNumber(L"topmost", (::GetWindowLongW(popup, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    PrintNumber(L"classstyle", ::GetClassLongW(popup, GCL_STYLE));
    int index = 0;
    for (HWND child = ::GetWindow(popup, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT), ++index) {
        std::wstring p = L"child." + std::to_wstring(index) + L".";
        PrintNumber(p + L"id", ::GetDlgCtrlID(child));
        wchar_t className[64] = {};
        ::GetClassNameW(child, className, 64);
        Print(p + L"class", className);
        RECT r{};
        ::GetWindowRect(child, &r);
        PrintRect(p + L"screen", r);
        ::MapWindowPoints(nullptr, popup, reinterpret_cast<POINT*>(&r), 2);
        PrintRect(p + L"rect", r);
        PrintNumber(p + L"style", static_cast<DWORD>(::GetWindowLongW(child, GWL_STYLE)));
    }
    PrintNumber(L"children", index);
    return 0;
}

// The system's close command, as Alt+F4 on the active popup gives it.
int ClosePopup()
{
    HWND popup = Popup();
    return popup && ::PostMessageW(popup, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
}

int MovePopup(int x, int y)
{
    HWND popup = Popup();
    return popup && ::SetWindowPos(popup, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) ? 0 : 1;
}

// Asks for the current display mode again: the system tells every top-level window.
int DisplayChange()
{
    return ::ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}

int Paths()
{
    Print(L"localappdata", GetLocalAppDataDirectory());
    Print(L"temp", GetTempDirectory());
    Print(L"system", GetSystemDirectoryPath());
    return 0;
}

int ClearKey()
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kKeyPath);
    return 0;
}

int SetValue(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    UniqueRegKey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                          key.Put(), nullptr) != ERROR_SUCCESS)
        return 1;
    return ::RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS ? 0 : 1;
}

// Each value as "NAME=missing" or "NAME=TYPE:NUMBER" for a four-byte REG_DWORD.
int ReadValues()
{
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        Print(L"key", L"missing");
        return 0;
    }
    Print(L"key", L"present");
    for (const wchar_t* name : {L"Status", L"AcceptTC", L"BrevlinStatus"}) {
        DWORD type = 0;
        DWORD value = 0;
        DWORD size = sizeof value;
        LSTATUS rc = ::RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        if (rc == ERROR_FILE_NOT_FOUND) Print(name, L"missing");
        else if (rc != ERROR_SUCCESS || type != REG_DWORD || size != 4) Print(name, L"other");
        else Print(name, std::to_wstring(value));
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    std::wstring command = argv[1];
    if (command == L"popup") return ProbePopup();
    if (command == L"close") return ClosePopup();
    if (command == L"move" && argc == 4) return MovePopup(std::wcstol(argv[2], nullptr, 10), std::wcstol(argv[3], nullptr, 10));
    if (command == L"displaychange") return DisplayChange();
    if (command == L"paths") return Paths();
    if (command == L"reg-clear") return ClearKey();
    if (command == L"reg-read") return ReadValues();
    if (command == L"reg-set" && argc == 4) {
        DWORD value = std::wcstoul(argv[3], nullptr, 10);
        return SetValue(argv[2], REG_DWORD, &value, sizeof value);
    }
    if (command == L"reg-set-string" && argc == 4) {
        std::wstring text = argv[3];
        return SetValue(argv[2], REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    return 2;
}
