// Named values: atom arrays, strings and dictionaries registered by name in the namespaces
// "array", "string" and "dictionary", and the value classes built on them.
#pragma once

#include "kiv/atomarray.h"
#include "kiv/dictformat.h"
#include "kiv/kernel.h"
#include "kiv/string.h"

extern "C" {

void arrayobj_initclass(void);
void dictobj_initclass(void);
void stringobj_initclass(void);

// The register, find and release families. dictobj_register, dictobj_findregistered_retain
// and dictobj_release are the kernel's (kiv/dictformat.h).
//
// Register: a null or empty *name is replaced by a new unique name first; the result is the
// object to go on with (the given one, the one already registered under the name, or null
// when another class holds the name; the given one is freed in the last two cases).
KIV_EXPORT t_atomarray* arrayobj_register(t_atomarray* x, symbol** name);
KIV_EXPORT t_string* stringobj_register(t_string* x, symbol** name);
// Drops one registration: 0 when it is gone, -1 while others remain.
KIV_EXPORT t_kiv_err arrayobj_unregister(t_atomarray* x);
KIV_EXPORT t_kiv_err stringobj_unregister(t_string* x);
KIV_EXPORT t_kiv_err dictobj_unregister(t_dictionary* x);
// The value registered under the name (or its "obj:" reference), with a reference taken, or null.
KIV_EXPORT t_atomarray* arrayobj_findregistered_retain(symbol* name);
KIV_EXPORT t_string* stringobj_findregistered_retain(symbol* name);
KIV_EXPORT void arrayobj_release(t_atomarray* x);
KIV_EXPORT void stringobj_release(t_string* x);
// An unregistered copy of the registered value (the caller frees it), or null.
KIV_EXPORT t_atomarray* arrayobj_findregistered_clone(symbol* name);
KIV_EXPORT t_string* stringobj_findregistered_clone(symbol* name);
KIV_EXPORT t_dictionary* dictobj_findregistered_clone(symbol* name);
// The name the object is registered under in any namespace, or null.
KIV_EXPORT symbol* arrayobj_namefromptr(void* x);
KIV_EXPORT symbol* stringobj_namefromptr(void* x);
KIV_EXPORT symbol* dictobj_namefromptr(void* x);

// The contents of an array as atoms that can leave the value world: string objects become
// symbols, other value objects registered copies named by "obj:" references (each holding one
// reference). 0 with a new block (sysmem_freeptr); -1 for an empty array (outputs untouched).
t_kiv_err arrayobj_cloneatoms_reducing(t_atomarray* x, long* ac, atom** av);
// arrayobj_cloneatoms_reducing of the array registered under the name; *found tells whether
// there is one (-1 with *found 0 when not). Every "obj:" name in the list holds one reference,
// an element's own text that reads as one included.
t_kiv_err arrayobj_toatomlist(symbol* name, t_atom_long* ac, atom** av, long* found);

}  // extern "C"
