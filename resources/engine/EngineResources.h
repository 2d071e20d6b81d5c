#pragma once
// Resource numbers of QLNEngineUI, shared by the program and its resource script.
#define IDI_ENGINE_ICON 107
#define IDI_ENGINE_SMALL_ICON 108
#define IDS_WINDOW_CLASS 109

// The popup's JPEG pictures (RCDATA), one variant per language.
#define IDR_NO_HOVERED 121
#define IDR_YES_HOVERED 122
#define IDR_NO_NORMAL 123
#define IDR_YES_NORMAL 124
#define IDR_BACKGROUND 125
