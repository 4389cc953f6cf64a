// The string box and its nobox twin "stringwrap": one named string value, shared by every box
// of the name.
#pragma once

#include "kiv/kernel.h"
#include "kiv/string.h"

struct t_stringobj {
    object ob;
    t_string* value;  // registered under name in "string"; this box holds one reference
    symbol* name;
    void* atoms_outlet;
    void* string_outlet;
    void* proxy;
};

namespace kiv::objects {

void string_box_init();

}  // namespace kiv::objects

extern "C" {

// A new one-atom block holding the text of the string registered under the name as a symbol;
// -1 with *found 0 for no such string, -1 with *found 1 for an empty text. A text that names a
// value holds one reference to it, as "obj:" names in converted lists do.
t_kiv_err stringobj_toatomlist(symbol* name, t_atom_long* ac, atom** av, long* found);

}  // extern "C"
