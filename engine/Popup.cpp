/*
 * Creates the popup with its two picture buttons and carries the user's choice through to a final
 * status. The buttons are ordinary child controls whose subclass paints them and tracks the mouse,
 * while a click reaches the popup as WM_COMMAND. The handler then runs the whole Yes or No
 * sequence before it returns. Both sequences end by destroying the popup, which posts the quit
 * message and so ends the caller's message loop. The window handles, hover flags and program
 * instance are file-level state, because the handlers are static functions.
 */
#include "engine/Popup.h"

#include <commctrl.h>

#include "common/Logger.h"
#include "common/OwnerSlot.h"
#include "common/Sleep.h"
#include "engine/BaseWindow.h"
#include "engine/Pictures.h"
#include "engine/UICore.h"

namespace {

// Window state kept for the procedures below, for the life of the process.
HINSTANCE programInstance = nullptr;
HWND popupWindow = nullptr;
HWND yesButton = nullptr;
HWND noButton = nullptr;
// Holds up to 99 characters and the terminator; the same text registers the class and creates the
// window, so the two cannot differ.
wchar_t windowClassName[100] = {};

// Whether the mouse is over a button; touched only on the program's one thread.
bool yesHovered = false;
bool noHovered = false;

// The negative vertical direction moves upwards, so the panel rises into view; the opposite pair
// slides it down, and AW_HIDE makes that call hide the window.
constexpr DWORD kSlideIn = AW_SLIDE | AW_VER_NEGATIVE;             // 0x40008
constexpr DWORD kSlideOut = AW_SLIDE | AW_HIDE | AW_VER_POSITIVE;  // 0x50004
constexpr DWORD kTermsPauseMilliseconds = 100;

RECT WorkArea()
{
    RECT area = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

Logger& Log()
{
    // The slot is dereferenced unchecked: RunEngine must have installed the logger before the
    // popup exists. The same holds for the controller below.
    return *OwnerSlot<Logger>::Get();
}

UICore& Core()
{
    return *OwnerSlot<UICore>::Get();
}

void WriteStatus(EngineStatus code)
{
    Core().Store().WriteStatus(code);
}

// Slides the popup out, has the terms program ask for the answer, then downloads and installs.
// Each way out stores its status first and destroys the window last, since that destruction ends
// the program's message loop.
void RunYesSequence(HWND window)
{
    ::AnimateWindow(window, SlideDuration, kSlideOut);
    Log().Info(L"User accepts using QLN");
    Log().Info(L"Waiting for user viewing Terms and Conditions..");
    // The four results other than Finished all become the one status TermsNotRun; which of them it
    // was can be read only from the log.
    if (Core().RunTermsProgram() != TermsLaunchResult::Finished) {
        WriteStatus(EngineStatus::TermsNotRun);
        ::DestroyWindow(window);
        return;
    }
    SleepMilliseconds(kTermsPauseMilliseconds);
    // RunTermsProgram set the value to 0 before the start, so closing the terms program without an
    // answer also ends here.
    if (!Core().Store().IsTermsAccepted()) {
        Log().Info(L"User cancels QLN TC");
        WriteStatus(EngineStatus::TermsNotAccepted);
        ::DestroyWindow(window);
        return;
    }
    Log().Info(L"User accepts QLN TC");
    // PrepareUtility does the download and the installation before it returns, so the status is
    // written only once the outcome is known.
    WriteStatus(Core().PrepareUtility() ? EngineStatus::UtilityDone : EngineStatus::UtilityFailed);
    ::DestroyWindow(window);
}

void RunNoSequence(HWND window)
{
    ::AnimateWindow(window, SlideDuration, kSlideOut);
    Log().Info(L"User declines using QLN");
    WriteStatus(EngineStatus::UserDeclined);
    ::DestroyWindow(window);
}

struct PopupWindow {
    static LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        // Sent from inside CreateWindowExW, so this line is logged before the slide-in starts.
        case WM_CREATE: Log().Info(L"Popup showed"); return 0;
        // Ends RunMessageLoop, whose return value is the 0 given here.
        case WM_DESTROY: ::PostQuitMessage(0); return 0;
        case WM_PAINT: OnPaint(window); return 0;
        case WM_ERASEBKGND: DrawPicture<BackgroundPicture>(reinterpret_cast<HDC>(wParam), PopupWidth, PopupHeight); return 0;
        case WM_DISPLAYCHANGE: OnDisplayChange(window); return 0;
        case WM_COMMAND: OnCommand(window, LOWORD(wParam)); return 0;
        default: return ::DefWindowProcW(window, message, wParam, lParam);
        }
    }

    static void OnPaint(HWND window)
    {
        PaintScope paint(window);
        DrawPicture<BackgroundPicture>(paint.Dc(), PopupWidth, PopupHeight);
    }

    // Moves the popup back to its corner after a resolution change. SWP_NOSIZE makes the two zero
    // sizes ignored, and SWP_NOZORDER keeps the window's place in the stacking order.
    static void OnDisplayChange(HWND window)
    {
        POINT origin = PopupOrigin(WorkArea());
        ::SetWindowPos(window, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    // The notification code in the high word is not looked at.
    static void OnCommand(HWND window, WORD id)
    {
        // The identifiers are those given to CreateButton; commands with any other identifier are
        // ignored.
        if (id == ID_YES_BUTTON) RunYesSequence(window);
        else if (id == ID_NO_BUTTON) RunNoSequence(window);
    }
};

// One picture button; Button names its hover flag and its two pictures.
template <typename Button>
struct ImageButton {
    // A subclass is identified by its procedure and this number together, so both button types can
    // share 101: each instantiation has a procedure of its own.
    static constexpr UINT_PTR SubclassId = 101;

    static LRESULT OnMessage(HWND button, UINT message, WPARAM wParam, LPARAM lParam)
    {
        switch (message) {
        case WM_PAINT: OnPaint(button); break;
        // Only this message stops here; the others go on to the button's own procedure, which
        // turns a press into the WM_COMMAND for the popup.
        case WM_ERASEBKGND: Draw(reinterpret_cast<HDC>(wParam)); return 0;
        // The subclass has to be removed before the window is gone. The message is still passed on
        // afterwards, so the control can finish its own cleanup.
        case WM_NCDESTROY: DetachSubclass<ImageButton>(button); break;
        case WM_MOUSEMOVE: OnMouseMove(button); break;
        case WM_MOUSELEAVE: Button::hovered = false; ::InvalidateRect(button, nullptr, TRUE); break;
        default: break;
        }
        return ::DefSubclassProc(button, message, wParam, lParam);
    }

    static void Draw(HDC dc)
    {
        if (Button::hovered) DrawPicture<Button::HoveredPicture>(dc, ButtonWidth, ButtonHeight);
        else DrawPicture<Button::NormalPicture>(dc, ButtonWidth, ButtonHeight);
    }

    static void OnPaint(HWND button)
    {
        PaintScope paint(button);
        Draw(paint.Dc());
    }

    static void OnMouseMove(HWND button)
    {
        // Windows sends WM_MOUSELEAVE only on request, and each request ends once it is delivered,
        // so tracking is asked for again on every move. The hover time has no effect without
        // TME_HOVER.
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = button;
        track.dwHoverTime = 10;
        ::_TrackMouseEvent(&track);
        Button::hovered = true;
        ::InvalidateRect(button, nullptr, TRUE);
    }
};

struct YesButton {
    static constexpr int HoveredPicture = YesHoveredPicture;
    static constexpr int NormalPicture = YesNormalPicture;
    // A reference to the file-level flag, so ImageButton can change the hover state through the
    // type alone, without an object per button.
    static inline bool& hovered = yesHovered;
};

struct NoButton {
    static constexpr int HoveredPicture = NoHoveredPicture;
    static constexpr int NormalPicture = NoNormalPicture;
    static inline bool& hovered = noHovered;
};

// The position is relative to the popup's client area. For a child window the menu parameter
// carries the control identifier, which comes back in the low word of WM_COMMAND's wParam.
// programInstance must be set before the call.
HWND CreateButton(HWND parent, POINT position, int id)
{
    constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | BS_OWNERDRAW;  // 0x5000000b
    return ::CreateWindowExW(0, L"button", nullptr, kStyle, position.x, position.y, ButtonWidth, ButtonHeight,
                             parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), programInstance, nullptr);
}

}  // namespace

POINT PopupOrigin(const RECT& workArea)
{
    // A work area ending at (1920, 1040) gives left 1920 - 500 - 2 = 1418 and top 1040 - 300 =
    // 740, so the panel stands on the area's bottom edge.
    return {workArea.right - PopupWidth - PopupRightMargin, workArea.bottom - PopupHeight};
}

bool CreatePopup(HINSTANCE instance, int showCommand)
{
    programInstance = instance;
    ::LoadStringW(instance, IDS_WINDOW_CLASS, windowClassName, 100);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &WindowProcedure<PopupWindow>;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_ENGINE_ICON));
    windowClass.hIconSm = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_ENGINE_SMALL_ICON));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = windowClassName;
    ::RegisterClassExW(&windowClass);

    POINT origin = PopupOrigin(WorkArea());
    constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;  // 0x88
    // Without WS_VISIBLE the popup starts hidden. The buttons can then be added and subclassed
    // before the slide-in shows anything.
    popupWindow = ::CreateWindowExW(kExStyle, windowClassName, L"", WS_POPUPWINDOW, origin.x, origin.y, PopupWidth,
                                    PopupHeight, nullptr, nullptr, instance, nullptr);
    if (!popupWindow) return false;

    yesButton = CreateButton(popupWindow, YesButtonPosition, ID_YES_BUTTON);
    noButton = CreateButton(popupWindow, NoButtonPosition, ID_NO_BUTTON);
    AttachSubclass<ImageButton<YesButton>>(yesButton);
    AttachSubclass<ImageButton<NoButton>>(noButton);

    ::AnimateWindow(popupWindow, SlideDuration, kSlideIn);
    ::ShowWindow(popupWindow, showCommand);
    ::UpdateWindow(popupWindow);
    return true;
}
