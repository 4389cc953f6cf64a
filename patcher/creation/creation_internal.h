// Box creation's internal steps, shared by its sources and visible to its tests.
#pragma once

#include <string>

#include "kiv/jpatcher.h"

namespace kiv::patcher {

// Stores one atom as itself and several as an atom array.
void append_value(struct _dictionary* d, symbol* key, long ac, atom* av);

// Shifts a new box by the patcher's placement offset.
void apply_offset(t_jpatcher* x, object* box);

// The attribute-list text that newobject_fromboxtext parses: at most 4,095 characters.
std::string boxtext_attributes(const char* text);

}  // namespace kiv::patcher
