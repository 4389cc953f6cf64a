// The image surface: a JUCE image (or a caller's Graphics) with a reference count.
#pragma once

#include <memory>

#include <juce_graphics/juce_graphics.h>

#include "kiv/jgraphics.h"

struct _jsurface {
    juce::Image image;  // first field: a surface can be viewed as its image
    juce::Graphics* graphics = nullptr;
    bool owns_graphics = false;
    double width = 0;  // drawing area recorded for a caller's Graphics (used by groups)
    double height = 0;
    double device_offset_x = 0;
    double device_offset_y = 0;
    int refcount = 1;
    symbol* shared_key = nullptr;  // key in the shared-surface table, or null
    std::unique_ptr<juce::Image::BitmapData> locked_pixels;

    _jsurface() = default;
    explicit _jsurface(juce::Image im) : image(std::move(im)) {}
    ~_jsurface();
    _jsurface(const _jsurface&) = delete;
    _jsurface& operator=(const _jsurface&) = delete;
};

namespace kiv::graphics {

// The surface's Graphics, made on its image (and owned by it) when it has none yet; null for a
// surface with neither.
juce::Graphics* surface_graphics(t_jsurface* surface);

// The toolkit's pixel format for a format argument (any unknown value is A8).
juce::Image::PixelFormat pixel_format(const t_jgraphics_format& format);

// Removes the surface's key from the shared-surface table (at its deletion).
void forget_shared_surface(t_jsurface* surface);

}  // namespace kiv::graphics
