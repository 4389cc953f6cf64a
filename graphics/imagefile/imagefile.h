// Helpers the image-file and SVG readers and writers share.
#pragma once

#include <string>

#include <juce_graphics/juce_graphics.h>

#include "kiv/jgraphics_image.h"

namespace kiv::graphics {

// The native path of the file in the folder; with potential the file need not exist. Empty when
// there is none.
std::string native_file_name(short path, const char* filename, bool potential);

// A surface for a decoded image (null for an invalid one).
t_jsurface* surface_from_image(const juce::Image& image);

// The first frame of a movie file as a surface, through the video family; null while a read is
// under way or when the family is absent.
t_jsurface* movie_first_frame(const char* native_path);

// The "Missing Image" placeholder as a new 512 by 512 surface.
t_jsurface* missing_image_surface();

// The image encoded as PNG (type 0) or JPEG at the writer's default quality (type 1); false for
// another type or when the encoder fails.
bool encode_image(const juce::Image& image, long type, juce::MemoryOutputStream& out);

}  // namespace kiv::graphics
