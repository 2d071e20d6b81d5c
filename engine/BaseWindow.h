#pragma once
// Window procedures as tables of named handlers. A window type W provides
//   static LRESULT W::OnMessage(HWND, UINT, WPARAM, LPARAM)
// whose body reads as one line (or call) per message; these templates give the system
// the plain procedures it calls. A subclassed control type C provides the same, and
// reaches the control's own procedure through DefSubclassProc; its subclass identifier
// is C::SubclassId and it takes no reference data.
#include <windows.h>

#include <commctrl.h>

template <typename Window>
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Window::OnMessage(window, message, wParam, lParam);
}

template <typename Control>
LRESULT CALLBACK SubclassProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    return Control::OnMessage(control, message, wParam, lParam);
}

// Attaches Control's handlers to an existing control.
template <typename Control>
bool AttachSubclass(HWND control)
{
    return ::SetWindowSubclass(control, &SubclassProcedure<Control>, Control::SubclassId, 0);
}

// Detaches them again; called from the control's final destruction message.
template <typename Control>
void DetachSubclass(HWND control)
{
    ::RemoveWindowSubclass(control, &SubclassProcedure<Control>, Control::SubclassId);
}
