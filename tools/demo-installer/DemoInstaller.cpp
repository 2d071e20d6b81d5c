// The installer inside the demo's sample pack: a real program that shows a small window
// saying that it ran, writes one line to a file and closes itself after a few seconds
// (the engine waits for its installer without a time limit, so it has to end on its own).
//   QLNDemoSetup.exe [/log=PATH]     the line goes to PATH, else to its own path + ".ran.txt"
#include <windows.h>

#include <cwchar>
#include <string>

#include "common/UniqueHandle.h"
#include "common/Utf.h"

namespace {

constexpr wchar_t kClassName[] = L"QLNDemoSetup";
constexpr wchar_t kCaption[] = L"Quillon demo installer";
constexpr int kWidth = 380;
constexpr int kHeight = 150;
constexpr int kSecondsShown = 4;
constexpr UINT_PTR kTickTimer = 1;

// The message control and the seconds left: the window procedure updates both.
HWND gMessage = nullptr;
int gSecondsLeft = kSecondsShown;

std::wstring MessageText()
{
    return L"The Quillon demo installer ran.\r\n\r\nThis window closes in " + std::to_wstring(gSecondsLeft) +
           (gSecondsLeft == 1 ? L" second." : L" seconds.");
}

// The value of "/log=" up to the end of the command line, without a closing quote.
std::wstring RecordPath(const std::wstring& commandLine)
{
    size_t at = commandLine.find(L"/log=");
    if (at == std::wstring::npos) {
        wchar_t self[MAX_PATH] = {};
        DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        return n == 0 || n == MAX_PATH ? std::wstring() : std::wstring(self) + L".ran.txt";
    }
    std::wstring path = commandLine.substr(at + 5);
    while (!path.empty() && (path.back() == L'"' || path.back() == L' ')) path.pop_back();
    return path;
}

bool WriteRecord(const std::wstring& path, const std::wstring& commandLine)
{
    if (path.empty()) return false;
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file) return false;
    std::string line = "Quillon demo installer ran: " + Utf16ToUtf8(commandLine) + "\r\n";
    DWORD written = 0;
    return ::WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (--gSecondsLeft <= 0) {
            ::KillTimer(window, kTickTimer);
            ::DestroyWindow(window);
        } else {
            ::SetWindowTextW(gMessage, MessageText().c_str());
        }
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    std::wstring commandLine = ::GetCommandLineW();
    // The record comes first: it is what the demo checks, also when no window can be shown.
    bool recorded = WriteRecord(RecordPath(commandLine), commandLine);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExW(&windowClass);

    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND window = ::CreateWindowExW(WS_EX_TOPMOST, kClassName, kCaption, WS_CAPTION,
                                    (work.left + work.right - kWidth) / 2, (work.top + work.bottom - kHeight) / 2,
                                    kWidth, kHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return recorded ? 0 : 1;
    RECT client{};
    ::GetClientRect(window, &client);
    gMessage = ::CreateWindowExW(0, L"Static", MessageText().c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER, 10, 24,
                                 client.right - 20, client.bottom - 34, window, nullptr, instance, nullptr);
    ::SendMessageW(gMessage, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    ::SetTimer(window, kTickTimer, 1000, nullptr);
    ::ShowWindow(window, showCommand);
    ::UpdateWindow(window);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return recorded ? 0 : 1;
}
