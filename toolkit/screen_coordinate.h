// Screen coordinates handed in as doubles, as the toolkit's integers.
#pragma once

#include <climits>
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

// Truncated toward zero; outside the 32-bit range, or not a number, the smallest 32-bit integer.
inline int truncated_int32(double v)
{
    if (std::isnan(v) || v < static_cast<double>(INT_MIN) || v >= static_cast<double>(INT_MAX) + 1.0)
        return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace kiv::toolkit
