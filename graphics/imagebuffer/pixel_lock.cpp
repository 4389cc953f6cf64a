// The buffer's access to surface pixels.
#include <algorithm>

#include "imagebuffer/image_buffer.h"
#include "kiv/jgraphics_image.h"

namespace kiv::graphics::imagebuffer {

// A surface holds one lock: a buffer reading from itself locks its surface twice, which keeps
// both pointers valid since the surface's pixels are never moved while it lives.
PixelLock::PixelLock(t_jsurface* surface, bool writing)
{
    if (!surface)
        return;
    const int width = jgraphics_image_surface_get_width(surface);
    const int height = jgraphics_image_surface_get_height(surface);
    int stride = 0;
    int pixel = 0;
    unsigned char* data =
        writing ? jgraphics_image_surface_lockpixels(surface, 0, 0, width, height, &stride, &pixel)
                : const_cast<unsigned char*>(
                      jgraphics_image_surface_lockpixels_readonly(surface, 0, 0, width, height, &stride, &pixel));
    if (!data)
        return;
    surface_ = surface;
    writing_ = writing;
    if (pixel == 4)
        pixels_ = {data, stride, width, height};
}

PixelLock::~PixelLock()
{
    if (!surface_)
        return;
    if (writing_)
        jgraphics_image_surface_unlockpixels(surface_, pixels_.data);
    else
        jgraphics_image_surface_unlockpixels_readonly(surface_, pixels_.data);
}

BufferLock::BufferLock(t_sketch_image* x) : PixelLock(x->surface, true)
{
    if (!*this)
        return;
    pixels_.width = std::clamp<long>(x->width, 0, pixels_.width);
    pixels_.height = std::clamp<long>(x->height, 0, pixels_.height);
}

}  // namespace kiv::graphics::imagebuffer
