#pragma once
// Drawing shared by the headers of sectioned lists and tables.
#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit::sectioned {

// The system font at the point size.
juce::Font system_font(float points, bool bold);

// The disclosure triangle of a header row of that height in the current colour: pointing down
// when open, right when closed.
void fill_disclosure_triangle(juce::Graphics& g, int height, bool open);

}  // namespace kiv::toolkit::sectioned
