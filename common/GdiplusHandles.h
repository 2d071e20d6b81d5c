#pragma once
// Owners for the GDI+ session and GDI+ objects of the flat API.
#include <windows.h>

#include <gdiplus.h>

#include "common/UniqueHandle.h"

struct GdiplusImageTraits {
    using Handle = Gdiplus::GpImage*;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { Gdiplus::DllExports::GdipDisposeImage(h); }
};
using UniqueGdiplusImage = UniqueHandle<GdiplusImageTraits>;

struct GdiplusGraphicsTraits {
    using Handle = Gdiplus::GpGraphics*;
    static Handle Invalid() { return nullptr; }
    static bool IsValid(Handle h) { return h != nullptr; }
    static void Close(Handle h) { Gdiplus::DllExports::GdipDeleteGraphics(h); }
};
using UniqueGdiplusGraphics = UniqueHandle<GdiplusGraphicsTraits>;

// One GdiplusStartup, undone by GdiplusShutdown. Every GDI+ object must be gone first.
class GdiplusSession {
public:
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, nothing suppressed
        Gdiplus::GdiplusStartup(&token, &input, nullptr);
    }
    ~GdiplusSession()
    {
        if (token) Gdiplus::GdiplusShutdown(token);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

private:
    ULONG_PTR token = 0;
};
