// Image pixels in memory that someone else owns: the toolkit draws into and reads them in place,
// and a release function runs when the last image using them goes away.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "kiv/jgraphics_image.h"

namespace kiv::graphics {

class RawImage : public juce::ImagePixelData {
public:
    // pixel_stride: 3 for RGB, 4 otherwise; line_stride: bytes from one row to the next.
    RawImage(juce::Image::PixelFormat format, int width, int height, int line_stride, unsigned char* data,
             t_jsurface_release release, void* release_arg);
    ~RawImage() override;

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    // A copy in a block of its own, freed when the copy goes away.
    juce::ImagePixelData::Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override;

    static int pixel_stride_of(juce::Image::PixelFormat format) { return format == juce::Image::RGB ? 3 : 4; }

private:
    const int pixel_stride_;
    const int line_stride_;
    unsigned char* const data_;
    const t_jsurface_release release_;
    void* const release_arg_;
};

// Images of this type keep their pixels in a block from the C allocator (RawImage pixel strides,
// rows packed).
class RawImageType : public juce::ImageType {
public:
    juce::ImagePixelData::Ptr create(juce::Image::PixelFormat format, int width, int height,
                                     bool clear) const override;
    int getTypeID() const override { return 101; }
};

}  // namespace kiv::graphics
