// The physical pixel density of a PNG file, recorded after the encoder has run.
#pragma once

#include <juce_core/juce_core.h>

namespace kiv::graphics {

// Pixels per metre for dots per inch, rounded.
long pixels_per_metre(double dpi);

// Inserts a pHYs chunk (the density in pixels per metre in both directions) after the IHDR chunk
// of the encoded PNG. False, leaving the data as it was, when it does not start with a PNG
// signature and an IHDR chunk.
bool insert_png_density(juce::MemoryBlock& png, long pixels_per_metre);

}  // namespace kiv::graphics
