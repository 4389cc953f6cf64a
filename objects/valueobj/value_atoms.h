// Value objects inside atom lists: references in place of pointers, sending values out of
// outlets, owned copies of named values, and type names.
#pragma once

#include "kiv/kernel.h"

namespace kiv::objects {

// The value namespace of an object's class ("dictionary", "array" for atom arrays, "string"),
// or null for any other object.
symbol* value_namespace_of(void* x);

}  // namespace kiv::objects

extern "C" {

// Replaces an object atom by its "obj:" reference. Mode 1 registers an unregistered value
// under a new unique name and takes one reference for the receiver; mode 0 names only
// registered values ("<class>_object" otherwise). Other objects become "<other-object>" with
// result 1; a null object gives 1 and stays; any other atom stays, 0.
KIV_EXPORT long dictobj_atom_safety_flags(atom* a, long mode);
KIV_EXPORT long dictobj_atom_safety(atom* a);
// Releases a dictionary or atom array held by the atom.
KIV_EXPORT void dictobj_atom_release(atom* a);

// Sends the atoms behind the selector (null or empty: none), value objects as named values.
// Several atoms led by an object go as one "obj:array:" reference, or with legacy set as one
// reference per value.
KIV_EXPORT void dictobj_outlet_atoms_prefix_ext(void* outlet, symbol* s, long ac, atom* av, char legacy);
KIV_EXPORT void dictobj_outlet_atoms_prefix(void* outlet, symbol* s, long ac, atom* av);
KIV_EXPORT void dictobj_outlet_atoms(void* outlet, long ac, atom* av);
// Sends one value as its namespace and registered name (registered under a new one if need be).
void dictobj_outlet_atoms_prefix_regob(void* outlet, symbol* s, void* x, symbol* name_space);

// Copies the atoms with every value object (an object atom, or an "obj:" reference to a
// registered value) replaced by an owned copy; with expand, a namespace word followed by a
// registered name also becomes one copy. The number of atoms written to dst (room for ac).
long dictobj_convertatoms_impl(long ac, const atom* src, atom* dst, long expand);
KIV_EXPORT long dictobj_convertatoms(long ac, const atom* src, void* unused, atom* dst);
KIV_EXPORT long dictobj_convertatoms2(long ac, const atom* src, atom* dst);

// "null", "int", "float", "symbol", "array" for an atom array, another object's class name;
// the empty symbol for a null atom or another type.
KIV_EXPORT symbol* dictobj_atomtotype(const atom* a);

}  // extern "C"
