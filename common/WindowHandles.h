#pragma once
// Owners for the window system's memory and drawing handles.
#include <windows.h>

#include "common/UniqueHandle.h"

// Memory the system allocated with LocalAlloc for the caller (CommandLineToArgvW).
template <typename T>
struct LocalMemoryTraits {
    using Handle = T*;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::LocalFree(h); }
};
template <typename T>
using UniqueLocalMemory = UniqueHandle<LocalMemoryTraits<T>>;

// Pens, brushes, bitmaps, fonts and regions from GDI.
struct GdiObjectTraits {
    using Handle = HGDIOBJ;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::DeleteObject(h); }
};
using UniqueGdiObject = UniqueHandle<GdiObjectTraits>;

// A window's device context from GetDC, given back with ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND owner) : window(owner), dc(::GetDC(owner)) {}
    ~WindowDc()
    {
        if (dc) ::ReleaseDC(window, dc);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const { return dc; }

private:
    HWND window;
    HDC dc;
};

// One paint cycle: BeginPaint in the constructor, EndPaint in the destructor.
class PaintScope {
public:
    explicit PaintScope(HWND owner) : window(owner), dc(::BeginPaint(owner, &paint)) {}
    ~PaintScope() { ::EndPaint(window, &paint); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Dc() const { return dc; }

private:
    HWND window;
    PAINTSTRUCT paint = {};
    HDC dc;
};

// A movable global memory block from GlobalAlloc, freed with GlobalFree.
struct GlobalMemoryTraits {
    using Handle = HGLOBAL;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { ::GlobalFree(h); }
};
using UniqueGlobalMemory = UniqueHandle<GlobalMemoryTraits>;
