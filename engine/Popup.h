#pragma once
// The engine's one window: a caption-less, topmost 500 x 300 panel that slides up in the
// bottom-right corner of the work area with a Yes and a No picture button. A pressed
// button slides it out and runs the rest of the flow inside the window procedure.
#include <windows.h>

inline constexpr int PopupWidth = 500;
inline constexpr int PopupHeight = 300;
inline constexpr int ButtonWidth = 373;
inline constexpr int ButtonHeight = 33;
inline constexpr POINT YesButtonPosition = {64, 190};
inline constexpr POINT NoButtonPosition = {64, 227};
inline constexpr int PopupRightMargin = 2;
inline constexpr DWORD SlideDuration = 300;
inline constexpr int ID_YES_BUTTON = 10000;
inline constexpr int ID_NO_BUTTON = 10001;

// Registers the class, creates the popup and its buttons hidden, slides it in and shows
// it. False when the popup window cannot be created. The controller and the logger are
// taken from their owner slots.
bool CreatePopup(HINSTANCE instance, int showCommand);

// The popup's top-left corner for a work area.
POINT PopupOrigin(const RECT& workArea);
