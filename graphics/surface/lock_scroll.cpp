// Direct access to a surface's pixels, and scrolling a part of it.
#include "path/path.h"
#include "surface/surface.h"

namespace {

// JUCE makes no check of its own: an area outside the image would hand out a pointer outside the pixels.
bool inside(const juce::Image& image, int x, int y, int width, int height)
{
    // The width is compared with what is left of the image, because x + width could overflow. In
    // an image 100 wide, x = 90 allows a width of at most 10.
    return x >= 0 && y >= 0 && width > 0 && height > 0 && width <= image.getWidth() - x &&
           height <= image.getHeight() - y;
}

// A surface holds one lock at a time, and a new one ends the last, whose pointer must no longer be
// used. The result points at pixel x, y of the image, and the strides lead on from there.
unsigned char* lock(t_jsurface* s, int x, int y, int width, int height, int* linestride, int* pixelstride,
                    juce::Image::BitmapData::ReadWriteMode mode)
{
    if (s == nullptr || !s->image.isValid() || !inside(s->image, x, y, width, height))
        return nullptr;
    // The old access has to end before the next begins. Assigning alone would open the new one
    // while the old was still alive.
    s->locked_pixels.reset();
    s->locked_pixels = std::make_unique<juce::Image::BitmapData>(s->image, x, y, width, height, mode);
    if (linestride != nullptr)
        *linestride = s->locked_pixels->lineStride;
    if (pixelstride != nullptr)
        *pixelstride = s->locked_pixels->pixelStride;
    return s->locked_pixels->data;
}

void unlock(t_jsurface* s)
{
    if (s != nullptr)
        s->locked_pixels.reset();
}

}  // namespace

unsigned char* jgraphics_image_surface_lockpixels(t_jsurface* s, int x, int y, int width, int height, int* linestride,
                                                  int* pixelstride)
{
    return lock(s, x, y, width, height, linestride, pixelstride, juce::Image::BitmapData::readWrite);
}

void jgraphics_image_surface_unlockpixels(t_jsurface* s, unsigned char*)
{
    // The pointer is not needed, as the surface itself keeps its single lock.
    unlock(s);
}

const unsigned char* jgraphics_image_surface_lockpixels_readonly(t_jsurface* s, int x, int y, int width, int height,
                                                                 int* linestride, int* pixelstride)
{
    // Read-only access matters to RawImage, which then sends no change message.
    return lock(s, x, y, width, height, linestride, pixelstride, juce::Image::BitmapData::readOnly);
}

void jgraphics_image_surface_unlockpixels_readonly(t_jsurface* s, const unsigned char*)
{
    unlock(s);
}

void jgraphics_image_surface_scroll(t_jsurface* s, int x, int y, int width, int height, int dx, int dy,
                                    t_jpath** invalid)
{
    if (s == nullptr || !s->image.isValid())
        return;
    const juce::Rectangle<int> area(x, y, width, height);
    if (invalid != nullptr) {
        juce::RectangleList<int> uncovered(area);
        // What the moved copy does not cover has to be redrawn. Scrolling an area 100 wide and 50
        // high by dx = 10 leaves a strip 10 wide at its left edge. The path is new and the caller
        // must destroy it.
        uncovered.subtract(area.translated(dx, dy));
        auto* path = new _jpath;
        for (const juce::Rectangle<int>& r : uncovered)
            path->path.addRectangle(r);
        *invalid = path;
    }
    // The destination comes first in this call and the source second.
    s->image.moveImageSection(x + dx, y + dy, x, y, width, height);
}
