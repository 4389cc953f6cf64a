// A full trial decode of PNG bytes through libpng's own error handling. The toolkit's PNG reader
// returns from its libpng error handler into a finished frame, so bytes that fail to decode must
// not reach it.
#include <png.h>

#include <climits>
#include <new>
#include <vector>

#include "imagefile/imagefile.h"

namespace kiv::graphics {

bool png_unreadable(const void* data, size_t size)
{
    const auto* bytes = static_cast<png_const_bytep>(data);
    if (data == nullptr || size < 8 || png_sig_cmp(bytes, 0, 8) != 0)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes, size) == 0)
        return true;
    image.format = PNG_FORMAT_RGBA;
    // The same bound as an image surface: rows and the whole image in int arithmetic.
    const unsigned long long row = 4ULL * image.width;
    if (image.width == 0 || image.height == 0 || row > INT_MAX || row * image.height > INT_MAX) {
        png_image_free(&image);
        return true;
    }
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(static_cast<size_t>(row * image.height));
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        return true;
    }
    const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return !read;
}

}  // namespace kiv::graphics
