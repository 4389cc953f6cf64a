// The frame of the value-operator classes: value inlets holding a private copy of the last
// value received, value outlets whose registered arrays are sent by name, one lock per
// object, an atom cache for scratch space, and the input methods that turn any message into
// a value.
#pragma once

#include "kiv/atomarray.h"
#include "kiv/kernel.h"

// Kinds of value input, the last argument of every "atomproc".
enum {
    ARRAYOBJ_KIND_INT = 1,
    ARRAYOBJ_KIND_FLOAT = 2,
    ARRAYOBJ_KIND_LIST = 3,
    ARRAYOBJ_KIND_ANYTHING = 4,
    ARRAYOBJ_KIND_DICTIONARY = 5,
    ARRAYOBJ_KIND_ARRAY = 6,
    ARRAYOBJ_KIND_STRING = 7
};

// Set-up flags, each keeping the class's own method for one selector.
enum {
    ARRAYOBJ_OWN_INT = 0x1,
    ARRAYOBJ_OWN_FLOAT = 0x2,
    ARRAYOBJ_OWN_LIST = 0x4,
    ARRAYOBJ_OWN_ANYTHING = 0x8,
    ARRAYOBJ_OWN_DICTIONARY = 0x10,
    ARRAYOBJ_OWN_ARRAY = 0x20,
    ARRAYOBJ_OWN_STRING = 0x40,
    ARRAYOBJ_OWN_INLETINFO = 0x80
};

// Slots of a lock frame: inlet values 0..7, outlet values 8..15.
inline constexpr long kArrayobjMaxInlets = 8;
inline constexpr long kArrayobjMaxOutlets = 8;
inline constexpr long kArrayobjFrameSize = 16;

// One value inlet.
struct t_arrayobj_inlet {
    object ob;
    object* owner;
    long index;
    t_atomarray* value;
    void* proxy;  // for index above 0
};

// One value outlet.
struct t_arrayobj_outlet {
    object ob;
    object* owner;
    long index;
    t_atomarray* value;  // registered in "array" under name
    symbol* name;
    void* outlet;
};

// The "atomproc" hook: the value's atoms and its kind.
using arrayobj_atomproc_fn = long (*)(void* x, long ac, atom* av, long kind);

extern "C" {

// Class set-up: the value-object class flag, the default input methods not kept by the flags,
// the counts (at most 8 each) and the frame's free function around the class's own.
void arrayobj_setupclass(kivclass* c, long incount, long outcount, long flags);
// Object set-up with the counts the class was set up with.
void arrayobj_setupobject(void* x);
// Makes the value inlets (index 0 leftmost), value outlets, "lock" and atom cache; nothing
// when both counts are 0 or less. Lock frames hold the first 8 of each; a class that makes
// more locks the others itself.
void arrayobj_setupobject_direct(void* x, long incount, long outcount);
// The object's mutex, then the inlet values' read locks and the outlet values' write locks,
// the values put in the frame (may be null).
void arrayobj_lock_direct(void* x, t_atomarray** frame, long incount, long outcount);
void arrayobj_lock(void* x, t_atomarray** frame);
void arrayobj_unlock(void* x, t_atomarray** frame);
// The value inlet or outlet of the index, or null.
t_arrayobj_inlet* arrayobj_inlet_nth(void* x, long index);
t_arrayobj_outlet* arrayobj_outlet_nth(void* x, long index);
// Sends every value outlet's array by name, the rightmost first.
void arrayobj_outlets_send(void* x);

// Value input: the selector (first, when given) and atoms to the class's "atomproc"; 0, or -1
// for an empty value.
t_kiv_err arrayobj_setatoms(void* x, symbol* s, long ac, atom* av, long kind);
long arrayobj_atomproc_default(void* x, long ac, atom* av, long kind);
// The default store into the inlet the message came through (copying objects with copy set);
// triggers "bang" at inlet 0. 1 when the value went to another inlet, else "bang"'s result.
long arrayobj_atomproc_default_impl(void* x, long ac, atom* av, long ignored, long copy);

// Scratch room of at least count atoms from the cache under the key (null or empty:
// "atomcache"), or a private zeroed block when another user holds it; null without cache.
atom* arrayobj_acquireatomcache_ext(void* x, long count, symbol* key);
void arrayobj_releaseatomcache_ext(void* x, atom* buffer, symbol* key);

// An element made ready to leave the value world: a value object becomes its "obj:" reference
// (registered on the way when need be), retained into *retained (the caller releases it after
// sending); with prefer_symbol a string becomes its text.
void arrayobj_prep_atom_for_output(const atom* src, atom* dst, void** retained, long prefer_symbol);
// 0 equal, 1 different.
long arrayobj_compare_atoms(const atom* a, const atom* b);
long arrayobj_compare_atoms_complex(const atom* a, const atom* b);
long arrayobj_compare_objects(void* a, void* b);

// The shared empty array and empty string that stand for the placeholder symbols.
t_atomarray* arrayobj_empty_array(void);
void* arrayobj_empty_string(void);

}  // extern "C"
