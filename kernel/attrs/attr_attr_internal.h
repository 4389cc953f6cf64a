// Shared by the class and object forms of attributes and attribute-attributes.
#pragma once

#include <cstdarg>

#include "kiv/types.h"

namespace kiv::objects {

// A generic attribute holding the atoms; no atoms with type "symbol" hold the empty symbol.
void* attr_attr_new_atoms(const char* name, symbol* type, long flags, long ac, atom* av);

// Adds the attribute-attribute to the attribute (freeing it when that fails); the result.
t_kiv_err attr_attr_add_to(void* attr, void* attrattr);

}  // namespace kiv::objects
