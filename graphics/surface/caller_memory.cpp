// Surfaces over pixels the caller owns.
#include <climits>

#include "surface/raw_image.h"
#include "surface/surface.h"

using kiv::graphics::RawImage;

namespace {

// Premultiplies each pixel's colour bytes by its alpha (the fourth byte), row by row.
void premultiply(unsigned char* data, int width, int height, int stride)
{
    for (int row = 0; row < height; ++row) {
        // The offset is worked out as size_t, since row times stride can pass the int range in a
        // large image.
        unsigned char* p = data + static_cast<size_t>(row) * stride;
        for (int x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            // Opaque pixels must be skipped and not just for speed: the formula below would turn
            // 255 at alpha 255 into 254.
            if (a == 255)
                continue;
            // The division is by 256 with 127 added first: colour 200 at alpha 128 gives 25727 >>
            // 8, which is 100.
            for (int c = 0; c < 3; ++c)
                p[c] = a == 0 ? 0 : static_cast<unsigned char>((p[c] * a + 127) >> 8);
        }
    }
}

bool acceptable(const unsigned char* data, juce::Image::PixelFormat format, int width, int height, int stride)
{
    if (data == nullptr || width < 1 || height < 1)
        return false;
    // The row length is computed in long long so that a huge width cannot wrap. A stride shorter
    // than the row, or a negative one, is refused: 10 RGB pixels need at least 30 bytes.
    const long long row = static_cast<long long>(RawImage::pixel_stride_of(format)) * width;
    return row <= INT_MAX && stride >= row;
}

}  // namespace

t_jsurface* jgraphics_image_surface_create_for_data(unsigned char* data, t_jgraphics_format format, int width,
                                                    int height, int stride, t_jsurface_release release, void* arg)
{
    const juce::Image::PixelFormat pixels = kiv::graphics::pixel_format(format);
    if (!acceptable(data, pixels, width, height, stride))
        return nullptr;
    // The release function passes to the RawImage here. On the null return above it is not run, so
    // the caller still has the memory to free.
    return new _jsurface(juce::Image(*new RawImage(pixels, width, height, stride, data, release, arg)));
}

t_jsurface* jgraphics_image_surface_create_for_data_premult(unsigned char* data, t_jgraphics_format format,
                                                            int width, int height, int stride,
                                                            t_jsurface_release release, void* arg)
{
    const juce::Image::PixelFormat pixels = kiv::graphics::pixel_format(format);
    if (!acceptable(data, pixels, width, height, stride))
        return nullptr;
    // Only ARGB carries alpha. The caller's own bytes are changed, so passing the same data twice
    // would multiply it twice. The check comes first to leave refused data untouched.
    if (pixels == juce::Image::ARGB)
        premultiply(data, width, height, stride);
    return jgraphics_image_surface_create_for_data(data, format, width, height, stride, release, arg);
}
