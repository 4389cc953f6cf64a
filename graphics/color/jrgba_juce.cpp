// Conversion between t_jrgba and the toolkit's 8-bit colour.
#include "kiv/jrgba_juce.h"

#include <cmath>

#include <juce_graphics/juce_graphics.h>

namespace kiv::graphics {

unsigned char jrgba_channel_to_byte(double c)
{
    // Testing c > 0 first sends NaN to 0, so lround never sees it.
    const double clamped = c > 0 ? (c < 1 ? c : 1.0) : 0.0;
    // The nudge lifts products a hair under a half: 127.49999999 still gives 128.
    return static_cast<unsigned char>(std::lround(clamped * 255.0 + 1.5e-8));
}

juce::Colour to_juce_colour(const t_jrgba& c)
{
    return juce::Colour(jrgba_channel_to_byte(c.red), jrgba_channel_to_byte(c.green), jrgba_channel_to_byte(c.blue),
                        jrgba_channel_to_byte(c.alpha));
}

t_jrgba from_juce_colour(const juce::Colour& c)
{
    // Converting back gives the same byte: 51 becomes 0.2, and 0.2 gives 51.
    return t_jrgba{c.getRed() / 255.0, c.getGreen() / 255.0, c.getBlue() / 255.0, c.getAlpha() / 255.0};
}

}  // namespace kiv::graphics
