/*
 * Turns doubles into 64-bit integers without an out-of-range cast and reads numbers from the start
 * of a C string, where the end pointer set by strtoll or strtof tells a missing number from a
 * parsed zero.
 */
#include "atoms/atom_number.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kiv::atoms {

t_atom_long float_to_long(double value)
{
    // 2^63 is exact in a double; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (std::isnan(value))
        return 0;
    if (value >= limit)
        return std::numeric_limits<t_atom_long>::max();
    // -2^63 itself fits, so only values below it saturate, while +2^63 is already one too many.
    if (value < -limit)
        return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(value);
}

std::optional<t_atom_long> read_long_prefix(const char* text)
{
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return std::nullopt;
    return static_cast<t_atom_long>(value);
}

std::optional<t_atom_long> read_long_in_range(const char* text)
{
    char* end = nullptr;
    // strtoll leaves errno alone on success, so an old ERANGE must be cleared first.
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return std::nullopt;
    return static_cast<t_atom_long>(value);
}

std::optional<float> read_float_prefix(const char* text)
{
    char* end = nullptr;
    float value = std::strtof(text, &end);
    if (end == text)
        return std::nullopt;
    return value;
}

}  // namespace kiv::atoms
