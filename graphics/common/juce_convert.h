// Conversions between the drawing interface's plain values and JUCE's.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "kiv/jgraphics_types.h"

namespace kiv::graphics {

// A double rounded to the nearest integer, an exact half upwards (the 1.5e-8 nudge).
inline int round_nudged(double v)
{
    return static_cast<int>(std::floor(v + 1.5e-8 + 0.5));
}

// One colour channel as a byte: clamped to [0, 1], times 255, nudged, rounded.
inline juce::uint8 channel_to_byte(double c)
{
    const double clamped = c > 1.0 ? 1.0 : (c > 0.0 ? c : 0.0);  // NaN gives 0
    return static_cast<juce::uint8>(round_nudged(clamped * 255.0));
}

inline juce::Colour colour_from_rgba(double r, double g, double b, double a)
{
    return juce::Colour(channel_to_byte(r), channel_to_byte(g), channel_to_byte(b), channel_to_byte(a));
}

inline juce::Colour colour_from_jrgba(const t_jrgba& c)
{
    return colour_from_rgba(c.red, c.green, c.blue, c.alpha);
}

inline t_jrgba jrgba_from_colour(juce::Colour c)
{
    return {c.getRed() / 255.0, c.getGreen() / 255.0, c.getBlue() / 255.0, c.getAlpha() / 255.0};
}

// Matrix record (a, b, c, d, e, f) to JUCE's single-precision transform and back.
inline juce::AffineTransform transform_from_matrix(const t_jmatrix& m)
{
    return juce::AffineTransform(static_cast<float>(m.xx), static_cast<float>(m.xy), static_cast<float>(m.x0),
                                 static_cast<float>(m.yx), static_cast<float>(m.yy), static_cast<float>(m.y0));
}

inline t_jmatrix matrix_from_transform(const juce::AffineTransform& t)
{
    return {t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12};
}

// A stroke: join 0 mitered, 1 curved, any other bevelled; cap 0 butt, 1 rounded, any other square.
inline juce::PathStrokeType stroke_type(float width, int join, int cap)
{
    const auto joint = join == 0 ? juce::PathStrokeType::mitered
                       : join == 1 ? juce::PathStrokeType::curved
                                   : juce::PathStrokeType::beveled;
    const auto end = cap == 0 ? juce::PathStrokeType::butt
                     : cap == 1 ? juce::PathStrokeType::rounded
                                : juce::PathStrokeType::square;
    return juce::PathStrokeType(width, joint, end);
}

}  // namespace kiv::graphics
