// What classes and objects need from the attribute layer and from outlets, until those
// layers take these bodies over.
#pragma once

#include <cstdarg>

#include "kiv/types.h"

namespace kiv::objects {

// A new attribute object from its name, type, flags and value text. None yet: null.
void* attr_seam_new_parse(const char* name, symbol* type, t_atom_long flags, const char* text);
// A new attribute object from a format and values. None yet: null.
void* attr_seam_new_format(const char* name, symbol* type, t_atom_long flags, const char* fmt,
                           va_list args);
// The attribute object of the named attribute of an object (class or own). None yet: null.
void* attr_seam_get(void* x, symbol* attrname);
// An attribute's value as atoms (caller frees them with sysmem_freeptr). None yet: -1.
t_kiv_err attr_seam_getvalueof(void* x, symbol* attrname, t_atom_long* ac, atom** av);
// Sends a message out of an outlet. No outlets yet: -1.
t_kiv_err outlet_seam_anything(void* outlet, symbol* s, t_atom_long ac, atom* av);

}  // namespace kiv::objects
