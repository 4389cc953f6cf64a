// What outlets need of the value object classes (array, string and dictionary objects),
// until those classes exist: each call goes to the installed table, else answers "none".
#pragma once

#include "kiv/types.h"

namespace kiv::objects {

struct value_object_seam {
    // A new atom list of the object registered under the name; 0, or -1 when there is none.
    // *found is 1 when the object exists.
    t_kiv_err (*arrayobj_toatomlist)(symbol* name, t_atom_long* ac, atom** av, long* found);
    t_kiv_err (*stringobj_toatomlist)(symbol* name, t_atom_long* ac, atom** av, long* found);
    // The name an object is registered under in its namespace, or null.
    symbol* (*namefromptr)(symbol* name_space, void* x);
    // Registers the object under *name (a new unique name written back when null or empty).
    void* (*registerobj)(symbol* name_space, void* x, symbol** name);
    void (*unregister)(symbol* name_space, void* x);
};

// Installs the table (null uninstalls); the caller keeps it.
void value_object_seam_set(const value_object_seam* table);

t_kiv_err arrayobj_toatomlist(symbol* name, t_atom_long* ac, atom** av, long* found);
t_kiv_err stringobj_toatomlist(symbol* name, t_atom_long* ac, atom** av, long* found);
// name_space is "array", "string" or "dictionary".
symbol* valueobj_namefromptr(symbol* name_space, void* x);
void* valueobj_register(symbol* name_space, void* x, symbol** name);
void valueobj_unregister(symbol* name_space, void* x);

}  // namespace kiv::objects
