/*
 * Copies a picture resource into a global memory block, decodes it through a stream over that
 * block, and draws the result scaled to a given size. The block has to stay allocated as long as
 * the bitmap, so both belong to one object and are released together, by Drop, on reload, failure
 * and destruction.
 */
#include "engine/ImageResource.h"

#include <objidl.h>

#include <cstring>

#include "common/ComPtr.h"

void GdiplusBitmap::Draw(HDC dc, int width, int height) const
{
    UniqueGdiplusGraphics graphics;
    if (Gdiplus::DllExports::GdipCreateFromHDC(dc, graphics.Put()) != Gdiplus::Ok) return;
    Gdiplus::DllExports::GdipDrawImageRectI(graphics.Get(), bitmap.Get(), 0, 0, width, height);
}

ImageResource::~ImageResource()
{
    Drop();
}

void ImageResource::Drop()
{
    bitmap.Reset();
    // Unlocks only after a successful GlobalLock, and before the block is freed.
    if (locked) ::GlobalUnlock(memoryBlock.Get());
    locked = false;
    memoryBlock.Reset();
}

bool ImageResource::LoadFromResource(int n)
{
    Drop();
    HRSRC found = ::FindResourceW(nullptr, MAKEINTRESOURCEW(n), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found) return false;
    DWORD size = ::SizeofResource(nullptr, found);
    if (size == 0) return false;
    HGLOBAL loaded = ::LoadResource(nullptr, found);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return false;

    memoryBlock.Reset(::GlobalAlloc(GMEM_MOVEABLE, size));
    if (!memoryBlock) return false;
    void* block = ::GlobalLock(memoryBlock.Get());
    if (!block) {
        memoryBlock.Reset();
        return false;
    }
    locked = true;
    std::memcpy(block, data, size);

    ComPtr<IStream> stream;
    // FALSE keeps the block's ownership here: releasing the stream must not free what memoryBlock
    // frees later.
    if (FAILED(::CreateStreamOnHGlobal(memoryBlock.Get(), FALSE, reinterpret_cast<IStream**>(stream.PutVoid())))) {
        Drop();
        return false;
    }
    Gdiplus::GpStatus status =
        Gdiplus::DllExports::GdipCreateBitmapFromStream(stream.Get(), reinterpret_cast<Gdiplus::GpBitmap**>(bitmap.Put()));
    stream.Reset();
    if (status != Gdiplus::Ok || !bitmap) {
        Drop();
        return false;
    }
    return true;
}
