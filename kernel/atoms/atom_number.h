// Number conversions of atoms: saturating float-to-integer and reading numbers from names.
#pragma once

#include <optional>

#include "kiv/types.h"

namespace kiv::atoms {

// Cut toward zero, saturating at the 64-bit range; NaN gives 0.
t_atom_long float_to_long(double value);

// The decimal integer at the start of text (leading white space and a sign allowed, longest
// prefix of digits), saturating; nothing when no digit is there.
std::optional<t_atom_long> read_long_prefix(const char* text);

// The decimal integer at the start of text (as read_long_prefix), or nothing when no digit is
// there or the number does not fit: for readers that call such a text a bad number.
std::optional<t_atom_long> read_long_in_range(const char* text);

// The single-precision number at the start of text (as strtof reads it); nothing when none.
std::optional<float> read_float_prefix(const char* text);

}  // namespace kiv::atoms
