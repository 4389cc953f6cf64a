// A fill through a clip whose rows reach far less wide than its bounds (a region along a long
// slanted path): the toolkit builds one edge table over the clip's bounds and cuts it to every
// rectangle of the region; filled in bands of rows, each band's table covers what the region
// holds in its rows.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

// Fills path through transform with the Graphics' fill, in bands of rows where that paints the
// same pixels and costs less (true then), else at once. byPlace: the fill colours each pixel by
// its place alone (bands may split a row's runs otherwise).
bool fill_in_rows(juce::Graphics& g, const juce::Path& path, const juce::AffineTransform& transform, bool byPlace);

}  // namespace kiv::graphics
