// The "fuzzy" attribute of float comparisons: a number is the tolerance of the comparison,
// the symbol "epsilon" a tolerance of 0.000001.
#pragma once

#include <cstddef>

#include "kiv/kernel.h"

namespace kiv::objects {

// Stores the first atom in *value and its tolerance in *epsilon; -1 (nothing changed) for no
// atoms or a symbol other than "epsilon".
t_kiv_err fuzzy_set(atom* value, double* epsilon, long argc, const atom* argv);

// Adds the "fuzzy" attribute (type "atom" at the offset, with the setter) to the class.
void fuzzy_addattr(kivclass* c, method setter, std::size_t offset);

}  // namespace kiv::objects
