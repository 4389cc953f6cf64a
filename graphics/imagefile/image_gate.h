// The one way image-file bytes from outside reach the toolkit's decoders: each format the
// toolkit recognises has a gate that decodes the bytes once with a checked reader and refuses
// what the toolkit's reader would fault on, or what would decode too large.
#pragma once

#include <cstddef>
#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

enum class ImageKind { none, png, jpeg, gif };

// The kind the toolkit takes the bytes for: its readers' own signature tests, in its order.
ImageKind image_kind(const void* data, size_t size);

// Whether an image of the size fits a surface: rows and the whole image of 4-byte pixels in int
// arithmetic (2^31 - 1 bytes at most), and neither side 0.
bool surface_size_fits(uint64_t width, uint64_t height);

// Whether the toolkit's reader of the kind decodes the bytes without a fault: the bytes decode
// whole, to a size that fits a surface, and hold data for every pixel.
bool png_readable(const unsigned char* data, size_t size);
bool jpeg_readable(const unsigned char* data, size_t size);
bool gif_readable(const unsigned char* data, size_t size);

// The image the bytes hold, decoded by the toolkit once the gate of their kind has let them
// through; invalid for bytes of no image kind (silently) and for refused bytes, which post one
// line naming the caller.
juce::Image decode_image_bytes(const void* data, size_t size, const char* caller);

}  // namespace kiv::graphics
