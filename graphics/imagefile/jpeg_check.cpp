// The JPEG gate. The toolkit's JPEG reader goes on after a fatal decoder error, and its source
// suspends when the bytes run out, which it does not expect before the last row: both fault.
// Here the same decoder reads the bytes the same way, stopping at the first error.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "imagefile/image_gate.h"

namespace kiv::graphics {

namespace {

// Compressed data cannot hold more pixels per byte than this (Huffman coding spends at least a
// bit on each 8 by 8 block); more would be rows made up by the decoder.
constexpr uint64_t kPixelsPerByte = 1024;
// What the decoder may allocate (whole-image buffers of progressive files).
constexpr long kDecoderMemory = 1L << 30;

struct Check {
    jpeg_error_mgr err;
    jpeg_source_mgr src;
    std::jmp_buf jump;
    bool rows_done = false;
};

Check& check_of(j_common_ptr c)
{
    return *static_cast<Check*>(c->client_data);
}

[[noreturn]] void stop(j_common_ptr c)
{
    std::longjmp(check_of(c).jump, 1);
}

// Warnings that the scan data ended before the image: the decoder would make up the rest.
void on_message(j_common_ptr c, int level)
{
    if (level < 0 && (c->err->msg_code == JWRN_HIT_MARKER || c->err->msg_code == JWRN_JPEG_EOF))
        stop(c);
}

void no_output(j_common_ptr) {}
void no_source(j_decompress_ptr) {}

// Asked for more bytes than there are: after the last row (where the toolkit's source only
// suspends) the check is over and passed; before, the file is cut short.
boolean fill(j_decompress_ptr d)
{
    Check& k = check_of(reinterpret_cast<j_common_ptr>(d));
    std::longjmp(k.jump, k.rows_done ? 2 : 1);
}

void skip(j_decompress_ptr d, long count)
{
    if (count <= 0)
        return;
    if (static_cast<size_t>(count) > d->src->bytes_in_buffer)
        fill(d);
    d->src->next_input_byte += count;
    d->src->bytes_in_buffer -= static_cast<size_t>(count);
}

// The trial decode; no C++ object with a destructor lives between setjmp and longjmp.
bool decodes(jpeg_decompress_struct& d, Check& k, const unsigned char* data, size_t size)
{
    switch (setjmp(k.jump)) {
    case 0:
        break;
    case 2:
        return true;
    default:
        return false;
    }
    d.client_data = &k;
    jpeg_create_decompress(&d);
    d.mem->max_memory_to_use = kDecoderMemory;
    k.src.init_source = no_source;
    k.src.fill_input_buffer = fill;
    k.src.skip_input_data = skip;
    k.src.resync_to_restart = jpeg_resync_to_restart;
    k.src.term_source = no_source;
    k.src.next_input_byte = data;
    k.src.bytes_in_buffer = size;
    d.src = &k.src;
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK)
        return false;
    jpeg_calc_output_dimensions(&d);
    const uint64_t width = d.output_width;
    const uint64_t height = d.output_height;
    if (!surface_size_fits(width, height) || width * height > kPixelsPerByte * size)
        return false;
    d.out_color_space = JCS_RGB;
    JSAMPARRAY row = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                            static_cast<JDIMENSION>(width * 3), 1);
    if (!jpeg_start_decompress(&d))
        return false;
    while (d.output_scanline < d.output_height)
        if (jpeg_read_scanlines(&d, row, 1) != 1)
            return false;
    k.rows_done = true;
    jpeg_finish_decompress(&d);
    return true;
}

}  // namespace

bool jpeg_readable(const unsigned char* data, size_t size)
{
    // The toolkit decodes nothing of 16 bytes or fewer.
    if (data == nullptr || size <= 16)
        return false;
    jpeg_decompress_struct d{};
    Check k{};
    d.err = jpeg_std_error(&k.err);
    k.err.error_exit = stop;
    k.err.emit_message = on_message;
    k.err.output_message = no_output;
    const bool ok = decodes(d, k, data, size);
    jpeg_destroy_decompress(&d);
    return ok;
}

}  // namespace kiv::graphics
