#pragma once
// The one conversion between t_jrgba and the toolkit's 8-bit colour. Callers include JUCE's
// graphics module themselves.

#include "kiv/jgraphics_types.h"

namespace juce {
class Colour;
}

namespace kiv::graphics {

// A channel as a byte: clamped to [0, 1] (NaN gives 0), times 255, rounded to nearest.
unsigned char channel_to_byte(double c);
// Every channel converted with channel_to_byte.
juce::Colour to_juce_colour(const t_jrgba& c);
// Each byte divided by 255.
t_jrgba from_juce_colour(const juce::Colour& c);

}  // namespace kiv::graphics
