#include "surface/surface.h"

#include "common/juce_convert.h"
#include "kiv/jgraphics_juce.h"

using namespace kiv::graphics;

_jsurface::~_jsurface()
{
    locked_pixels.reset();
    if (owns_graphics)
        delete graphics;
}

namespace kiv::graphics {

juce::Graphics* surface_graphics(t_jsurface* surface)
{
    if (surface->graphics == nullptr && surface->image.isValid()) {
        surface->graphics = new juce::Graphics(surface->image);
        surface->owns_graphics = true;
    }
    return surface->graphics;
}

}  // namespace kiv::graphics

namespace {

juce::Image::PixelFormat pixel_format(t_jgraphics_format format)
{
    switch (static_cast<int>(format)) {
    case JGRAPHICS_FORMAT_ARGB32:
        return juce::Image::ARGB;
    case JGRAPHICS_FORMAT_RGB24:
        return juce::Image::RGB;
    default:
        return juce::Image::SingleChannel;
    }
}

}  // namespace

t_jsurface* jgraphics_image_surface_create(t_jgraphics_format format, int width, int height)
{
    return new _jsurface(juce::Image(pixel_format(format), width < 1 ? 1 : width, height < 1 ? 1 : height, true));
}

t_jsurface* jgraphics_image_surface_create_from_juce_image(const juce::Image& image)
{
    return new _jsurface(image);
}

juce::Image& jgraphics_image_from_surface(t_jsurface* surface)
{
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
    if (surface != nullptr && surface->image.isValid())
        surface->image.clear({x, y, width, height});
}

void jgraphics_surface_set_device_offset(t_jsurface* surface, double x_offset, double y_offset)
{
    if (surface == nullptr)
        return;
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
