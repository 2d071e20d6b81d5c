#pragma once
// The terms window: the document in a browser area, an acceptance check box, Cancel and
// Continue. Continue is enabled only while the box is checked; either button stores the
// decision and closes the window, which ends the program.
#include <windows.h>

#include "terms/Languages.h"

class WebBrowser;

inline constexpr int ID_TC_CANCEL = 10000;
inline constexpr int ID_TC_CONTINUE = 10001;
inline constexpr int ID_TC_ACCEPT = 10002;

inline constexpr const wchar_t* kTermsWindowClass = L"Window Class";
inline constexpr int kTermsWindowWidth = 670;
inline constexpr int kTermsWindowHeight = 510;
inline constexpr RECT kBrowserArea = {0, 0, 654, 400};

// The interface texts used by the window and its controls; set once before it is created.
void SetLabels(const LabelSet& labels);

// Registers "Window Class" with the program's icons; the result is not examined.
void RegisterTermsWindowClass(HINSTANCE instance);
// The window's top-left corner for a work area: centred on (right / 2, bottom / 2).
POINT TermsWindowOrigin(const RECT& workArea);
// Creates and shows the terms window and its three controls.
bool CreateTermsWindow(HINSTANCE instance, int showCommand);
// The browser area below the controls, hosting the browser control; null on failure.
HWND CreateBrowserArea();
LRESULT CALLBACK TermsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The one browser host of the process, created once and never deleted.
WebBrowser* BrowserHost();
void InstallBrowserHost(HWND browserArea);

// Loads the terms document into the browser host from its own apartment.
DWORD WINAPI NavigationThread(LPVOID);

// The whole program after its entry point: start-up, window, message loop. Always 0.
int RunTermsProgram(HINSTANCE instance, int showCommand);
