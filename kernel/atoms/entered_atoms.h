// How atoms entered into binbufs and atombufs are converted: "$n" references, "," and ";"
// symbols and escaped names.
#pragma once

#include "kiv/types.h"

namespace kiv::symbols {

// The name with its escapes removed (a backslash dropped, the character after it kept),
// at most 32,767 characters.
symbol* unescaped_symbol(const char* name);

// "$n" becomes a dollar atom, "$n" with more text a dollar-symbol, "," and ";" separators,
// and escaped names lose their escapes.
void convert_entered(long ac, atom* av);

}  // namespace kiv::symbols
