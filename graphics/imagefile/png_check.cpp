// The PNG gate. The toolkit's PNG reader returns from its libpng error handler into a finished
// frame, so bytes that meet any libpng error must not reach it. Here the same library reads the
// bytes with the reader's own steps (signature, header, transforms, every row, the chunks after
// the image), one row at a time, stopping at the first error.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "imagefile/image_gate.h"

namespace kiv::graphics {

namespace {

struct Source {
    const unsigned char* data;
    size_t size;
    size_t at = 0;
};

// Reading past the end is an error, where the toolkit's reader would take whatever was in its
// buffer.
void read_bytes(png_structp png, png_bytep out, size_t count)
{
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    if (count > s->size - s->at)
        png_error(png, "cut short");
    std::memcpy(out, s->data + s->at, count);
    s->at += count;
}

void on_error(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Warnings are let pass, as the toolkit's reader lets them, but for a chunk longer than the
// limit: libpng warns and goes on to make a buffer of the claimed size before it reads a byte.
void on_warning(png_structp png, png_const_charp message)
{
    if (std::strstr(message, "chunk data is too large") != nullptr)
        png_longjmp(png, 1);
}

// The trial decode; no C++ object with a destructor lives between setjmp and longjmp.
bool decodes(png_structp png, png_infop info, png_bytep* row)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (!surface_size_fits(width, height))
        return false;
    if (depth == 16)
        png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_PALETTE || depth < 8)
        png_set_expand(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, *row, nullptr);
    png_read_end(png, info);
    return true;
}

}  // namespace

bool png_readable(const unsigned char* data, size_t size)
{
    if (data == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    Source source{data, size};
    png_bytep row = nullptr;
    bool ok = false;
    if (info != nullptr) {
        png_set_read_fn(png, &source, read_bytes);
        // No chunk holds more than the bytes do: one that claims more is refused.
        png_set_chunk_malloc_max(png, size + 1);
        ok = decodes(png, info, &row);
    }
    png_free(png, row);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return ok;
}

}  // namespace kiv::graphics
