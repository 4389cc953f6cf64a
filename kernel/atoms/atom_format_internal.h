// Shared pieces of the format-string packers and the value-holder readers.
#pragma once

#include "kiv/types.h"

namespace kiv::atomformat {

// Most atoms atom_setformat collects without caller storage.
inline constexpr long own_list_capacity = 2048;

// Reads the value an object hands out (its "getvalueof" answer, or an attribute's value when
// attrname is set) into at most room atoms at dst; the number stored. A list the source hands
// out in place of dst is copied and freed.
long read_value_into(void* obj, symbol* attrname, atom* dst, long room);

}  // namespace kiv::atomformat
