// The buffer's access to surface pixels and image files through the toolkit's images.
#include <algorithm>
#include <memory>

#include <juce_graphics/juce_graphics.h>

#include "imagebuffer/image_buffer.h"
#include "kiv/jgraphics_juce.h"
#include "surface/surface.h"

namespace kiv::graphics::imagebuffer {

PixelLock::PixelLock(t_jsurface* surface, bool writing)
{
    if (!surface || !surface->image.isValid())
        return;
    juce::Image& image = surface->image;
    auto data = std::make_unique<juce::Image::BitmapData>(
        image, 0, 0, image.getWidth(), image.getHeight(),
        writing ? juce::Image::BitmapData::readWrite : juce::Image::BitmapData::readOnly);
    if (data->pixelStride != 4 || !data->data)
        return;
    pixels_ = {data->data, data->lineStride, data->width, data->height};
    held_ = data.release();
}

PixelLock::~PixelLock()
{
    delete static_cast<juce::Image::BitmapData*>(held_);
}

BufferLock::BufferLock(t_sketch_image* x) : PixelLock(x->surface, true)
{
    if (!*this)
        return;
    pixels_.width = std::clamp<long>(x->width, 0, pixels_.width);
    pixels_.height = std::clamp<long>(x->height, 0, pixels_.height);
}

t_jsurface* surface_from_image_file(const char* system_path)
{
    juce::Image image = juce::ImageFileFormat::loadFrom(juce::File(juce::String::fromUTF8(system_path)));
    if (!image.isValid())
        return nullptr;
    if (image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat(juce::Image::ARGB);
    return jgraphics_image_surface_create_from_juce_image(image);
}

}  // namespace kiv::graphics::imagebuffer
