#pragma once
// The popup's five pictures: process-wide, each in its own owner slot, loaded once at
// start and drawn on every paint.
#include "common/OwnerSlot.h"
#include "engine/ImageResource.h"
#include "resources/engine/EngineResources.h"

// RCDATA numbers of the pictures.
enum PictureId : int {
    NoHoveredPicture = IDR_NO_HOVERED,
    YesHoveredPicture = IDR_YES_HOVERED,
    NoNormalPicture = IDR_NO_NORMAL,
    YesNormalPicture = IDR_YES_NORMAL,
    BackgroundPicture = IDR_BACKGROUND,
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
