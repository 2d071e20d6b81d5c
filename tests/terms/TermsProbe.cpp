// A helper that the whole-program tests of QuillonTC run beside it: it reads the terms
// window and its controls as the window system has them, and prepares or reads the
// registry key, printing "name=value" lines in UTF-8.
//   TermsProbe window | resources EXE | errorbox | close | command ID CODE
//              reg-clear | reg-preset N | reg-read | reg-volatile
#include <windows.h>

#include <string>

#include "common/UniqueHandle.h"
#include "common/Utf.h"
#include "tests/support/ProbeOutput.h"

namespace {

using namespace probe_output;

// Relative to HKEY_CURRENT_USER; the four reg- commands share it, so a preset and a later read
// meet at the same key.
const wchar_t* const kKeyPath = L"SOFTWARE\\QLNEngineUI";

// For a window of another process GetWindowTextW reads the caption that the window system stores
// and sends no WM_GETTEXT, so it does not wait for that process. At most 511 characters fit; on
// failure the zeroed buffer gives an empty string.
std::wstring Text(HWND window)
{
    wchar_t buffer[512] = {};
    ::GetWindowTextW(window, buffer, 512);
    return buffer;
}

std::wstring ClassOf(HWND window)
{
    wchar_t buffer[128] = {};
    ::GetClassNameW(window, buffer, 128);
    return buffer;
}

// A rectangle of a child in the client coordinates of its parent.
RECT ClientRectOf(HWND child, HWND parent)
{
    // The two corners are mapped as two points from the screen (null) to the parent's client area.
    // If that area begins at screen x 100, a child whose left edge is at screen x 130 gets left
    // 30.
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int ProbeWindow()
{
    HWND window = ::FindWindowW(L"Window Class", nullptr);
    PrintNumber(L"found", window != nullptr);
    // A missing window is an answer, not an error: the exit code stays 0 and the caller has to
    // look at "found".
    if (!window) return 0;
    PrintPlacement(window);
    Print(L"title", Text(window));
    PrintNumber(L"style", ::GetWindowLongW(window, GWL_STYLE));
    PrintNumber(L"visible", ::IsWindowVisible(window));
    PrintNumber(L"menu", ::GetMenu(window) != nullptr);
    PrintNumber(L"owner", ::GetWindow(window, GW_OWNER) != nullptr);
    // This and the small icon come from the window class; an icon set on the window alone with
    // WM_SETICON does not show here.
    PrintNumber(L"icon", ::GetClassLongPtrW(window, GCLP_HICON) != 0);
    PrintNumber(L"smallicon", ::GetClassLongPtrW(window, GCLP_HICONSM) != 0);
    PrintNumber(L"classstyle", ::GetClassLongW(window, GCL_STYLE));
    // A class brush can be a system color index plus one, so COLOR_BTNFACE (15) prints as 16; a
    // real brush handle has no fixed value to compare with.
    PrintNumber(L"background", ::GetClassLongPtrW(window, GCLP_HBRBACKGROUND));

    int index = 0;
    // Children are numbered from the top of the Z order downwards, not by control ID, so a change
    // in the sibling order renumbers the "child.N." names.
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT), ++index) {
        std::wstring p = L"child." + std::to_wstring(index) + L".";
        PrintNumber(p + L"id", ::GetDlgCtrlID(child));
        Print(p + L"class", ClassOf(child));
        Print(p + L"text", Text(child));
        PrintRect(p + L"rect", ClientRectOf(child, window));
        RECT screen{};
        ::GetWindowRect(child, &screen);
        PrintRect(p + L"screen", screen);
        PrintNumber(p + L"style", ::GetWindowLongW(child, GWL_STYLE));
        PrintNumber(p + L"exstyle", ::GetWindowLongW(child, GWL_EXSTYLE));
        PrintNumber(p + L"enabled", ::IsWindowEnabled(child));
        // Sent to every child, whatever its class; one that leaves the message to DefWindowProc
        // answers 0 and prints as unchecked.
        PrintNumber(p + L"checked", ::SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED);
        // WM_GETFONT answers 0 while a control still uses the system font, so 1 means that a font
        // was set.
        PrintNumber(p + L"font", ::SendMessageW(child, WM_GETFONT, 0, 0) != 0);
        HWND grandchild = ::GetWindow(child, GW_CHILD);
        PrintNumber(p + L"haschild", grandchild != nullptr);
        // Only the topmost grandchild is measured, relative to its own parent; without one the
        // line is left out.
        if (grandchild) PrintRect(p + L"childrect", ClientRectOf(grandchild, child));
    }
    // After the loop the index is the count: with three children the names run from "child.0." to
    // "child.2." and this prints 3.
    PrintNumber(L"children", index);
    return 0;
}

int ProbeErrorBox()
{
    // #32770 is the system's dialog class, which message boxes use too, so the title is needed to
    // tell this box from other dialogs.
    HWND box = ::FindWindowW(L"#32770", L"Error");
    PrintNumber(L"found", box != nullptr);
    if (!box) return 0;
    // A message box gives its text control the ID -1, which is 0xFFFF as a 16-bit value.
    wchar_t text[256] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 256);
    Print(L"text", text);
    // In screen coordinates, unlike the rectangles from ClientRectOf. Without an IDOK button
    // GetWindowRect fails and the zeros remain.
    RECT ok{};
    ::GetWindowRect(::GetDlgItem(box, IDOK), &ok);
    PrintRect(L"ok", ok);
    return 0;
}

// Asks for a close as the title bar's button does. The message is posted, so this returns before
// the window has handled it; exit code 0 says only that the window was found.
int PostSystemClose()
{
    HWND window = ::FindWindowW(L"Window Class", nullptr);
    if (!window) return 1;
    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}

// Sends the terms window a command as a control would, with any notification code.
int SendCommand(int id, int code)
{
    // WM_COMMAND carries the ID in the low word and the code in the high word: ID 1001 with code 1
    // gives 0x000103E9. SendMessageW returns only when the handler has finished, so a modal box
    // opened there keeps this process waiting.
    HWND window = ::FindWindowW(L"Window Class", nullptr);
    if (!window) return 1;
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(::GetDlgItem(window, id)));
    return 0;
}

int Preset(DWORD value)
{
    UniqueRegKey key;
    // The volatile option counts only when this call creates the key; an existing key is opened
    // and keeps its kind. Run reg-clear first where the kind matters.
    LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                   key.Put(), nullptr);
    if (rc != ERROR_SUCCESS) return 1;
    return ::RegSetValueExW(key.Get(), L"AcceptTC", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof value) == ERROR_SUCCESS
               ? 0
               : 1;
}

int ReadValue()
{
    UniqueRegKey key;
    // Every failure to open the key prints as "missing", not just an absent key.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        Print(L"key", L"missing");
        return 0;
    }
    Print(L"key", L"present");
    // The size goes in as the buffer's capacity and comes back as the stored length. Data longer
    // than four bytes makes the query fail and prints as a missing value.
    DWORD type = 0, value = 0, size = sizeof value;
    if (::RegQueryValueExW(key.Get(), L"AcceptTC", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS) {
        Print(L"value", L"missing");
        return 0;
    }
    // After "reg-preset 1" the lines are key=present, type=4 (REG_DWORD), size=4 and value=1.
    PrintNumber(L"type", type);
    PrintNumber(L"size", size);
    PrintNumber(L"value", value);
    return 0;
}

// Below a volatile key only volatile subkeys can be made.
int ReadVolatility()
{
    // The key itself must exist before this runs: RegCreateKeyExW also creates missing parents,
    // and the answer would then describe the new key.
    std::wstring path = std::wstring(kKeyPath) + L"\\VolatilityProbe";
    UniqueRegKey sub;
    LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, sub.Put(), nullptr);
    sub.Reset();
    if (rc == ERROR_SUCCESS) ::RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    // The raw code is printed because "volatile=no" covers both success (0) and every error other
    // than ERROR_CHILD_MUST_BE_VOLATILE (1021).
    PrintNumber(L"create", rc);
    Print(L"volatile", rc == ERROR_CHILD_MUST_BE_VOLATILE ? L"yes" : L"no");
    return 0;
}

std::wstring VersionString(const std::wstring& path, const wchar_t* name)
{
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return L"(none)";
    std::string block(size, '\0');
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return L"(none)";
    void* value = nullptr;
    UINT length = 0;
    // The block name joins the language 0409 (US English) and the code page 04b0 (1200, Unicode);
    // strings stored under another pair come back as "(none)".
    std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!::VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value) return L"(none)";
    // The value points into the local block, so it has to be copied into the returned string
    // before the block goes away.
    return static_cast<const wchar_t*>(value);
}

std::wstring FixedVersion(const std::wstring& path)
{
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::string block(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The order matters: the block is filled only when it has a size, and queried only once it is
    // filled.
    if (size == 0 || !::GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        return L"(none)";
    }
    auto part = [](DWORD v) { return std::to_wstring(v >> 16) + L"." + std::to_wstring(v & 0xFFFF); };
    return part(fixed->dwFileVersionMS) + L"." + part(fixed->dwFileVersionLS) + L"/" + part(fixed->dwProductVersionMS) +
           L"." + part(fixed->dwProductVersionLS);
}

// The program's icons, version information and manifest, read as the loader sees them.
int ProbeResources(const std::wstring& path)
{
    // Mapped for its resources only: no code of the image runs and its imports are not resolved.
    HMODULE image = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    PrintNumber(L"loaded", image != nullptr);
    if (!image) return 0;
    for (int id : {107, 108}) {
        HICON icon = static_cast<HICON>(::LoadImageW(image, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
        PrintNumber(L"icon." + std::to_wstring(id), icon != nullptr);
        // Loaded without LR_SHARED, so the icon belongs to the caller and has to be destroyed
        // here.
        if (icon) ::DestroyIcon(icon);
    }
    // Type 24 is RT_MANIFEST, and ID 1 is the one an executable's own manifest uses.
    HRSRC manifest = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    std::string text;
    if (manifest) {
        const char* data = static_cast<const char*>(::LockResource(::LoadResource(image, manifest)));
        // The resource has no terminating zero, so its size sets the length. The copy is needed
        // because the data lies in the image that is freed below.
        if (data) text.assign(data, ::SizeofResource(image, manifest));
    }
    // Line breaks would split the "name=value" line; a CR LF pair becomes two spaces.
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    Print(L"manifest", Utf8ToUtf16(text));
    ::FreeLibrary(image);
    // The version functions open the file by its path, so they work after the image has been
    // freed.
    Print(L"fixedversion", FixedVersion(path));
    for (const wchar_t* name : {L"FileDescription", L"ProductName", L"FileVersion", L"ProductVersion"}) {
        Print(std::wstring(L"version.") + name, VersionString(path, name));
    }
    return 0;
}

}  // namespace

// Exit code 2 means an unknown command or too few arguments; otherwise the chosen command's result
// is the exit code. Numbers are read as decimal, and text without leading digits counts as 0.
int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    std::wstring command = argv[1];
    if (command == L"window") return ProbeWindow();
    if (command == L"resources" && argc >= 3) return ProbeResources(argv[2]);
    if (command == L"errorbox") return ProbeErrorBox();
    if (command == L"close") return PostSystemClose();
    if (command == L"command" && argc >= 4) {
        return SendCommand(std::wcstol(argv[2], nullptr, 10), std::wcstol(argv[3], nullptr, 10));
    }
    if (command == L"reg-clear") {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kKeyPath);
        return 0;
    }
    if (command == L"reg-preset" && argc >= 3) return Preset(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    if (command == L"reg-read") return ReadValue();
    if (command == L"reg-volatile") return ReadVolatility();
    return 2;
}
