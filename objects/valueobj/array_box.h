// The array box and its nobox twin "arraywrap": one named atom array, shared by every box of
// the name.
#pragma once

#include <vector>

#include "kiv/atomarray.h"
#include "kiv/kernel.h"

struct t_arrayobj {
    object ob;
    t_atomarray* array;  // registered under name in "array"; this box holds one reference
    symbol* name;
    void* atoms_outlet;
    void* array_outlet;
    void* proxy;
};

namespace kiv::objects {

// Touches "size" and notifies "modified".
void arrayobj_changed(t_arrayobj* x);
// Element operations at an index or index path ("2[1]", "[2][1]"): 0, or -1 when the path or
// index is bad. insert/replace take the index and then the value (converted first).
t_kiv_err arrayobj_get(t_arrayobj* x, const atom* index, atom* element);
t_kiv_err arrayobj_delete(t_arrayobj* x, const atom* index);
t_kiv_err arrayobj_insert(t_arrayobj* x, long ac, const atom* av);
t_kiv_err arrayobj_replace(t_arrayobj* x, long ac, const atom* av);
// Converts the atoms (named values become owned copies) and adds them at the front or end.
void arrayobj_add(t_arrayobj* x, long ac, const atom* av, bool front);

// arrayobj_cloneatoms_reducing, with the indices of the "obj:" references it made (each holding
// one reference) put in references in increasing order.
t_kiv_err cloneatoms_reducing(t_atomarray* x, long* ac, atom** av, std::vector<long>* references);
// Takes or gives back one reference to the value an "obj:" symbol names (nothing for any
// other atom).
void hold_named_value(const atom& a);
void release_named_value(const atom& a);

void array_box_init();

}  // namespace kiv::objects

extern "C" {

// The array an "arraywrap" object holds; null for anything else.
t_atomarray* arraywrap_value(void* x);
// The array as JSON text in a new string object ("[ ]" without a writer); null without array.
void* arrayobj_atomarray_stringify(t_atomarray* a);
// Replaces the contents from the text of a string or symbol atom: JSON, else plain atoms (-1).
t_kiv_err arrayobj_parse_impl(t_arrayobj* x, const atom* text, long notify);

}  // extern "C"
