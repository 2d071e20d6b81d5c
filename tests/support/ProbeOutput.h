#pragma once
// What the probe programs of the whole-program tests print: "name=value" lines in UTF-8 on
// standard output, read by the Python side. Header-only, so a probe links only qln_common.
#include <windows.h>

#include <string>

#include "common/Utf.h"

namespace probe_output {

inline void Print(const std::wstring& name, const std::wstring& value)
{
    std::string line = Utf16ToUtf8(name + L"=" + value + L"\n");
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

inline void PrintNumber(const std::wstring& name, long long value)
{
    Print(name, std::to_wstring(value));
}

// "left,top,right,bottom"
inline void PrintRect(const std::wstring& name, const RECT& r)
{
    Print(name, std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
                    std::to_wstring(r.bottom));
}

// Where a top-level window sits: the work area, its outer rectangle and its client
// area's origin on the screen.
inline void PrintPlacement(HWND window)
{
    RECT workArea{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    PrintRect(L"workarea", workArea);
    RECT outer{};
    ::GetWindowRect(window, &outer);
    PrintRect(L"window", outer);
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    PrintNumber(L"client.x", origin.x);
    PrintNumber(L"client.y", origin.y);
}

}  // namespace probe_output
