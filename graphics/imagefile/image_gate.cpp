// The boundary between image-file bytes from outside and the toolkit's decoders.
#include "imagefile/image_gate.h"

#include <climits>
#include <cstring>

#include "kiv/post.h"

namespace kiv::graphics {

ImageKind image_kind(const void* data, size_t size)
{
    // The toolkit reads nothing of 4 bytes or fewer, then asks its PNG, JPEG and GIF readers in
    // turn: PNG keys on bytes 1 to 3, JPEG on its first 3 of 24 bytes, GIF on its first 3 of 4.
    const auto* b = static_cast<const unsigned char*>(data);
    if (b == nullptr || size <= 4)
        return ImageKind::none;
    if (b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
        return ImageKind::png;
    if (size >= 24 && b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff)
        return ImageKind::jpeg;
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
        return ImageKind::gif;
    return ImageKind::none;
}

bool surface_size_fits(uint64_t width, uint64_t height)
{
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return false;
    const uint64_t row = 4 * width;
    return row <= INT_MAX && row * height <= INT_MAX;
}

juce::Image decode_image_bytes(const void* data, size_t size, const char* caller)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    struct Reader {
        const char* name;
        bool (*readable)(const unsigned char*, size_t);
        juce::ImageFileFormat* format;
    };
    static juce::PNGImageFormat png;
    static juce::JPEGImageFormat jpeg;
    static juce::GIFImageFormat gif;
    Reader reader{};
    switch (image_kind(data, size)) {
    case ImageKind::none:
        return {};
    case ImageKind::png:
        reader = {"PNG", png_readable, &png};
        break;
    case ImageKind::jpeg:
        reader = {"JPEG", jpeg_readable, &jpeg};
        break;
    case ImageKind::gif:
        reader = {"GIF", gif_readable, &gif};
        break;
    }
    if (!reader.readable(bytes, size)) {
        error("%s: damaged or too large %s image", caller, reader.name);
        return {};
    }
    juce::MemoryInputStream stream(data, size, false);
    return reader.format->decodeImage(stream);
}

}  // namespace kiv::graphics
