#pragma once
// The popup's five pictures: process-wide, each in its own owner slot, loaded once at
// start and drawn on every paint.
#include "common/OwnerSlot.h"
#include "engine/ImageResource.h"

// RCDATA numbers of the pictures.
enum PictureId : int {
    NoHoveredPicture = 121,
    YesHoveredPicture = 122,
    NoNormalPicture = 123,
    YesNormalPicture = 124,
    BackgroundPicture = 125,
};

template <int Id>
struct PictureTag {};

template <int Id>
using PictureSlot = OwnerSlot<ImageResource, PictureTag<Id>>;

// Draws a loaded picture; a slot that was never filled draws nothing.
template <int Id>
void DrawPicture(HDC dc, int width, int height)
{
    if (const ImageResource* picture = PictureSlot<Id>::Get()) picture->Draw(dc, width, height);
}
