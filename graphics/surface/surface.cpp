/*
 * Keeps a JUCE image behind a counted handle, with functions to make it, read and change its
 * pixels and release it. A new surface has one reference, and the jgraphics_surface_destroy call
 * that takes the last one deletes it. Its Graphics is made at the first request and then kept, so
 * later drawing and changes of the device offset act on the same one. The functions that hand out
 * the Graphics or the image need a surface that is not null.
 */
#include "surface/surface.h"

#include <algorithm>
#include <climits>

#include "common/interface_enum.h"
#include "common/juce_convert.h"
#include "kiv/jgraphics_juce.h"

using namespace kiv::graphics;

_jsurface::~_jsurface()
{
    // The table must forget the surface while it still exists, or a later lookup would find a
    // deleted one.
    if (shared_key != nullptr)
        forget_shared_surface(this);
    // The pixel access and an owned Graphics both refer to the image, so they go here, before the
    // fields are destroyed. A caller's Graphics is left to the caller.
    locked_pixels.reset();
    if (owns_graphics)
        delete graphics;
}

namespace kiv::graphics {

juce::Graphics* surface_graphics(t_jsurface* surface)
{
    // A surface made around a caller's Graphics already has one and keeps it. Only a Graphics made
    // here is marked as owned.
    if (surface->graphics == nullptr && surface->image.isValid()) {
        surface->graphics = new juce::Graphics(surface->image);
        surface->owns_graphics = true;
    }
    return surface->graphics;
}

juce::Image::PixelFormat pixel_format(const t_jgraphics_format& format)
{
    switch (interface_enum_value(format)) {
    case JGRAPHICS_FORMAT_ARGB32:
        return juce::Image::ARGB;
    case JGRAPHICS_FORMAT_RGB24:
        return juce::Image::RGB;
    default:
        return juce::Image::SingleChannel;
    }
}

}  // namespace kiv::graphics

namespace {

// Whether the image's rows and whole size in bytes fit the toolkit's int arithmetic.
bool size_fits(juce::Image::PixelFormat format, int width, int height)
{
    const long long pixel = format == juce::Image::ARGB ? 4 : (format == juce::Image::RGB ? 3 : 1);
    // Rows are rounded up to a multiple of 4 bytes: 5 RGB pixels take 15, so 16. An ARGB image of
    // 30000 by 30000 needs 3.6 billion bytes and is refused.
    const long long line = (pixel * width + 3) & ~3LL;
    return line <= INT_MAX && line * height <= INT_MAX;
}

}  // namespace

t_jsurface* jgraphics_image_surface_create(t_jgraphics_format format, int width, int height)
{
    const juce::Image::PixelFormat pixels = pixel_format(format);
    // A size of zero or less becomes 1, so that an empty request still gives a usable surface.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if (!size_fits(pixels, width, height))
        return nullptr;
    return new _jsurface(juce::Image(pixels, width, height, true));
}

t_jsurface* jgraphics_image_surface_create_from_juce_image(const juce::Image& image)
{
    return new _jsurface(image);
}

juce::Image& jgraphics_image_from_surface(t_jsurface* surface)
{
    // This is the surface's own image and not a copy, so the reference is good only while the
    // surface lives.
    return surface->image;
}

t_jsurface* jgraphics_surface_reference(t_jsurface* surface)
{
    if (surface != nullptr)
        ++surface->refcount;
    return surface;
}

void jgraphics_surface_destroy(t_jsurface* surface)
{
    if (surface != nullptr && --surface->refcount <= 0)
        delete surface;
}

int jgraphics_image_surface_get_width(t_jsurface* surface)
{
    return surface != nullptr ? surface->image.getWidth() : 0;
}

int jgraphics_image_surface_get_height(t_jsurface* surface)
{
    return surface != nullptr ? surface->image.getHeight() : 0;
}

void jgraphics_image_surface_set_pixel(t_jsurface* surface, int x, int y, t_jrgba color)
{
    if (surface != nullptr && surface->image.isValid())
        surface->image.setPixelAt(x, y, colour_from_jrgba(color));
}

void jgraphics_image_surface_get_pixel(t_jsurface* surface, int x, int y, t_jrgba* color)
{
    if (surface != nullptr && color != nullptr && surface->image.isValid())
        *color = jrgba_from_colour(surface->image.getPixelAt(x, y));
}

t_jrgba jrgba_from_juce_color(juce::Colour colour)
{
    return jrgba_from_colour(colour);
}

void jgraphics_image_surface_clear(t_jsurface* surface, int x, int y, int width, int height)
{
    if (surface == nullptr || !surface->image.isValid())
        return;
    // The part inside the image, worked out where x + width cannot overflow.
    const long long x0 = std::max(0LL, static_cast<long long>(x)), y0 = std::max(0LL, static_cast<long long>(y));
    // With x = -5 and a width of 20 the columns 0 to 14 are cleared. A negative width puts x1
    // before x0, so nothing is.
    const long long x1 = std::min(static_cast<long long>(x) + width, static_cast<long long>(surface->image.getWidth()));
    const long long y1 = std::min(static_cast<long long>(y) + height, static_cast<long long>(surface->image.getHeight()));
    if (x1 > x0 && y1 > y0)
        surface->image.clear({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                              static_cast<int>(y1 - y0)});
}

void jgraphics_surface_set_device_offset(t_jsurface* surface, double x_offset, double y_offset)
{
    if (surface == nullptr)
        return;
    // setOrigin adds to the present origin, so only the change is passed on: going from 10 to 15
    // moves it by 5. The old offset must therefore be read before it is replaced.
    if (surface->graphics != nullptr)
        surface->graphics->setOrigin({juce::roundToInt(x_offset - surface->device_offset_x),
                                      juce::roundToInt(y_offset - surface->device_offset_y)});
    surface->device_offset_x = x_offset;
    surface->device_offset_y = y_offset;
}

void jgraphics_surface_get_device_offset(t_jsurface* surface, double* x_offset, double* y_offset)
{
    if (surface == nullptr)
        return;
    if (x_offset != nullptr)
        *x_offset = surface->device_offset_x;
    if (y_offset != nullptr)
        *y_offset = surface->device_offset_y;
}
