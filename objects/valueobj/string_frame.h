// The string side of the value frame: every incoming message becomes text for the class's
// "stringproc".
#pragma once

#include "kiv/kernel.h"

// Set-up flags of the string side beyond those of the array side.
enum {
    STRINGOBJ_UNSUPPORTED_DICTIONARY = 0x100000,  // "dictionary" answers "doesn't understand"
    STRINGOBJ_UNSUPPORTED_ARRAY = 0x200000        // "array" likewise
};

extern "C" {

// The value-object class flag and the input methods not kept by the flags (ARRAYOBJ_OWN_*).
void stringobj_setupclass(kivclass* c, long incount, long outcount, long flags);
// Incoming atoms (the selector first when given) to the class's "atomproc" ("emptystring"
// becoming the shared empty string); -1 for an empty list, which reaches nobody.
t_kiv_err stringobj_setatoms(void* x, symbol* s, long ac, atom* av, long kind);
// The atoms as plain text to the class's "stringproc".
long stringobj_atomproc_default(void* x, long ac, atom* av, long kind);
// Posts "doesn't understand '<selector>'".
void stringobj_method_unsupported(void* x, symbol* s, long ac, atom* av);
// The atoms as text in the plain form of string values; a new block (sysmem_freeptr) or null.
char* stringobj_atoms_text(long ac, const atom* av);

}  // extern "C"
