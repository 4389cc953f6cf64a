// The string side of the value frame: every incoming message becomes text for the class's
// "stringproc".
#pragma once

#include "kiv/kernel.h"
#include "kiv/string.h"

// Set-up flags of the string side beyond those of the array side.
enum {
    STRINGOBJ_UNSUPPORTED_DICTIONARY = 0x100000,  // "dictionary" answers "doesn't understand"
    STRINGOBJ_UNSUPPORTED_ARRAY = 0x200000        // "array" likewise
};

// One value inlet of the string side: a private lockable text.
struct t_stringobj_inlet {
    object ob;
    object* owner;
    long index;
    t_string* value;
    void* proxy;  // for index above 0
};

// One value outlet: a lockable text registered in "string" under name.
struct t_stringobj_outlet {
    object ob;
    object* owner;
    long index;
    t_string* value;
    symbol* name;
    void* outlet;
};

extern "C" {

// The value-object class flag, the input methods not kept by the flags (ARRAYOBJ_OWN_*), the
// counts and the frame's free function around the class's own.
void stringobj_setupclass(kivclass* c, long incount, long outcount, long flags);
// Object set-up with the class's counts: the value inlets (index 0 leftmost), the value
// outlets and the "lock" mutex, which is made also when both counts are 0.
void stringobj_setupobject(void* x);
void stringobj_setupobject_direct(void* x, long incount, long outcount);
// The object's mutex, then the inlet texts' read locks and the outlet texts' write locks; the
// texts go into the frame (slots 0..7 inlets, 8..15 outlets; may be null).
void stringobj_lock_direct(void* x, t_string** frame, long incount, long outcount);
// Releases the mutex, then every text held in the frame (may be null).
void stringobj_unlock(void* x, t_string** frame);
t_stringobj_inlet* stringobj_inlet_nth(void* x, long index);
t_stringobj_outlet* stringobj_outlet_nth(void* x, long index);
// Sends "string <name>" from every value outlet of the class's count, the rightmost first.
void stringobj_outlets_send(void* x);
// The default "stringproc": the text replaces that of the value inlet the message came
// through, under the object's mutex; "bang" follows when that was inlet 0.
void stringobj_stringproc_default(void* x, const char* text);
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
