#include "terms/TermsWindow.h"

#include <io.h>
#include <ole2.h>

#include "resources/terms/TermsResources.h"
#include "terms/Acceptance.h"
#include "terms/DocumentPath.h"
#include "terms/WebBrowser.h"

namespace {

// Process-wide state of the window, all of it on the main thread. Written at start-up
// before the navigation thread exists, which touches none of it but the host slot.
HINSTANCE gInstance = nullptr;
LabelSet gLabels = SelectLabelSet(L"EN");
HWND gTermsWindow = nullptr;
HWND gContinueButton = nullptr;
HWND gBrowserArea = nullptr;
// Mirrors the auto check box: each click toggles the box and sends one command.
bool gAccepted = false;

// The one browser host, written before the navigation thread starts. It is never deleted:
// that thread is not waited for (its call needs this thread's messages, so a wait would
// never end) and may still read the host after the message loop.
WebBrowser* gBrowserHost = nullptr;

HWND CreateChild(const wchar_t* className, const wchar_t* text, DWORD style, int x, int y, int width, int height,
                 int id)
{
    return ::CreateWindowExW(0, className, text, style, x, y, width, height, gTermsWindow,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), gInstance, nullptr);
}

LRESULT OnCommand(WORD id)
{
    switch (id) {
    case ID_TC_CANCEL:
        WriteAcceptance(false);
        ::DestroyWindow(gTermsWindow);
        break;
    case ID_TC_CONTINUE:
        WriteAcceptance(true);
        ::DestroyWindow(gTermsWindow);
        break;
    case ID_TC_ACCEPT:
        gAccepted = !gAccepted;
        ::EnableWindow(gContinueButton, gAccepted);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT OnControlColour(HDC dc)
{
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
}

}  // namespace

void SetLabels(const LabelSet& labels) { gLabels = labels; }

void RegisterTermsWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TermsWindowProc;
    wc.hInstance = instance;
    wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_TERMS_ICON));
    // At the small-icon size, so that the drawn 16-pixel image is used instead of a scaled one.
    wc.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_TERMS_SMALL_ICON), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kTermsWindowClass;
    ::RegisterClassExW(&wc);
}

POINT TermsWindowOrigin(const RECT& workArea)
{
    return {workArea.right / 2 - kTermsWindowWidth / 2, workArea.bottom / 2 - kTermsWindowHeight / 2};
}

bool CreateTermsWindow(HINSTANCE instance, int showCommand)
{
    gInstance = instance;
    RECT workArea{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    POINT origin = TermsWindowOrigin(workArea);
    gTermsWindow = ::CreateWindowExW(0, kTermsWindowClass, gLabels.titleText, WS_CAPTION, origin.x, origin.y,
                                     kTermsWindowWidth, kTermsWindowHeight, nullptr, nullptr, instance, nullptr);
    if (!gTermsWindow) return false;

    constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_CENTER;
    CreateChild(L"button", gLabels.cancelText, kButton, 435, 440, 100, 25, ID_TC_CANCEL);
    gContinueButton = CreateChild(L"button", gLabels.continueText, kButton, 545, 440, 100, 25, ID_TC_CONTINUE);
    ::EnableWindow(gContinueButton, FALSE);
    CreateChild(L"button", gLabels.acceptText, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 20, 400, 600, 40,
                ID_TC_ACCEPT);

    ::ShowWindow(gTermsWindow, showCommand);
    ::UpdateWindow(gTermsWindow);
    return true;
}

HWND CreateBrowserArea()
{
    gBrowserArea = CreateChild(L"Static", nullptr, WS_CHILD | WS_VISIBLE, kBrowserArea.left, kBrowserArea.top,
                               kBrowserArea.right - kBrowserArea.left, kBrowserArea.bottom - kBrowserArea.top, 0);
    return gBrowserArea;
}

LRESULT CALLBACK TermsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    case WM_COMMAND:
        // The notification code is not looked at: any command from the box toggles.
        return OnCommand(LOWORD(wParam));
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        return OnControlColour(reinterpret_cast<HDC>(wParam));
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

WebBrowser* BrowserHost() { return gBrowserHost; }

void InstallBrowserHost(HWND browserArea) { gBrowserHost = new WebBrowser(browserArea); }

DWORD WINAPI NavigationThread(LPVOID)
{
    ::OleInitialize(nullptr);
    std::wstring url = DocumentUrl(BuildDocumentPath());
    if (WebBrowser* host = BrowserHost()) host->NavigateTo(url.c_str());
    return 0;
}

int RunTermsProgram(HINSTANCE instance, int showCommand)
{
    ::OleInitialize(nullptr);
    RegisterTermsWindowClass(instance);

    const wchar_t* code = SelectLanguageCode(FormatLanguageIdentifier(::GetUserDefaultLangID()));
    SetLanguageCode(code);
    SetLabels(SelectLabelSet(code));

    // No fallback to another language: without its own document the program just ends.
    if (::_waccess(BuildDocumentPath().c_str(), 0) != 0) return 0;
    if (!CreateTermsWindow(instance, showCommand)) return 0;

    InstallBrowserHost(CreateBrowserArea());
    BrowserHost()->Resize(kBrowserArea);
    // The thread ends by itself after its one request; its handle is left to process exit.
    ::CreateThread(nullptr, 0, NavigationThread, nullptr, 0, nullptr);

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // The control is taken down here, while this thread's apartment still runs, rather
    // than left to process exit with its event connection and client site still on the host.
    BrowserHost()->Shutdown();
    // The quit message carries 0, and the decision travels only through the registry.
    return 0;
}
