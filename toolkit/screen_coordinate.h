// Screen coordinates handed in as doubles, as the toolkit's integers.
#pragma once

#include <cmath>

#include <juce_core/juce_core.h>

namespace kiv::toolkit {

// Far beyond any desktop, yet sums and differences of two stay within 32 bits.
constexpr double kScreenLimit = 1 << 24;

// Rounded and kept within the limit; not a number is 0.
inline int screen_int(double v)
{
    return std::isnan(v) ? 0 : juce::roundToInt(juce::jlimit(-kScreenLimit, kScreenLimit, v));
}

}  // namespace kiv::toolkit
