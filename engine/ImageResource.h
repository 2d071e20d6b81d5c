#pragma once
// The popup's pictures: JPEG resources of the program, decoded by GDI+.
#include <windows.h>

#include "common/GdiplusHandles.h"
#include "common/WindowHandles.h"

class GdiplusBitmap {
public:
    GdiplusBitmap() = default;
    virtual ~GdiplusBitmap() = default;
    GdiplusBitmap(const GdiplusBitmap&) = delete;
    GdiplusBitmap& operator=(const GdiplusBitmap&) = delete;

    // Draws the picture scaled into (0, 0, width, height) of dc; a picture never loaded
    // draws nothing.
    void Draw(HDC dc, int width, int height) const;

protected:
    UniqueGdiplusImage bitmap;
};

class ImageResource : public GdiplusBitmap {
public:
    // The picture is destroyed before its block is unlocked and freed: GDI+ may read
    // the stream for as long as the picture lives.
    ~ImageResource() override;

    // Loads RCDATA resource n of the program itself (the language variant is the
    // loader's choice) and decodes it; any earlier picture is dropped first.
    bool LoadFromResource(int n);

private:
    void Drop();

    UniqueGlobalMemory memoryBlock;
    bool locked = false;
};
