// Kernel-internal parts of the attribute layer: the records of the attribute and filter
// classes, value-type conversion and direct forms of the common attribute methods.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <initializer_list>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/systhread.h"
#include "classes/method_call.h"

extern "C" {

// "attribute": the value lives in the attribute.
typedef struct _attribute {
    t_attr a;
    char* data;               // kernel block of count elements (null when count is 0)
    t_atom_long count;        // element count
    pthread_mutex_t lock;     // held by the default getter and setter (in the object: no block of its own)
    t_atom_long bytes;        // size of data: elements past it (after "settype") read as 0
} t_attribute;

// "attribute_threadspecific": one atom per thread, keyed by key.
typedef struct _attribute_threadspecific {
    t_attr a;
    t_atom_ulong key;  // unique per attribute, from 1
} t_attribute_threadspecific;

// "attr_offset": the value lives in the owner at offset.
typedef struct _attr_offset {
    t_attr a;
    t_atom_long offset;
} t_attr_offset;

// "attr_offset_array": at most size elements in the owner at offset; the long at offsetcount
// (0: none) is the element count.
typedef struct _attr_offset_array {
    t_attr a;
    t_atom_long offset;
    t_atom_long size;
    t_atom_long offsetcount;
} t_attr_offset_array;

// "attr_filter_clip": scales and limits numbers.
typedef struct _attr_filter_clip {
    struct object ob;
    symbol* type;  // value type of the filtered attribute
    double scale;
    double min;
    double raz;    // upper limit
    char usescale;
    char usemin;
    char usemax;
} t_attr_filter_clip;

// "attr_filter_proc": hands the atoms to a procedure.
typedef struct _attr_filter_proc {
    struct object ob;
    method proc;  // proc(owner, attr, count, atoms)
} t_attr_filter_proc;

}  // extern "C"

namespace kiv::objects {

// Atoms a set filter works on: writes beyond this are cut.
inline constexpr t_atom_long kAttrFilterAtoms = 256;

// Symbols of the attribute layer, made once.
struct AttrSymbols {
    symbol* empty;
    symbol* nobox;
    symbol* atom;
    symbol* s_char;
    symbol* s_long;
    symbol* atom_long;
    symbol* int32;
    symbol* float32;
    symbol* float64;
    symbol* atom_float;
    symbol* s_symbol;
    symbol* object;
    symbol* pointer;
    symbol* filepath;
    symbol* get;
    symbol* set;
    symbol* get_ext;
    symbol* set_ext;
    symbol* get_default;
    symbol* set_default;
    symbol* filter;
    symbol* getmethod;
    symbol* gettype;
    symbol* getsize;
    symbol* getvalueof;
    symbol* attributes;
    symbol* attr_get;
    symbol* attr_gettarget;
    symbol* attr_getnames;
    symbol* attr_modified;
    symbol* class_attribute;
    symbol* filterset;
    symbol* filterget;
};
const AttrSymbols& attr_syms();

// The attribute classes ("attribute", "attribute_threadspecific", "attr_offset",
// "attr_offset_array") and filter classes; null before attr_init.
kivclass* attr_class_generic();
kivclass* attr_class_threadspecific();
kivclass* attr_class_offset();
kivclass* attr_class_offset_array();
kivclass* attr_class_filter_clip();
kivclass* attr_class_filter_proc();

// The flags and the value type of an attribute, read while other threads may change them.
inline t_atom_ulong attr_flags_of(const t_attr* a)
{
    return std::atomic_ref<t_atom_ulong>(const_cast<t_attr*>(a)->flags).load(std::memory_order_relaxed);
}
inline symbol* attr_type_of(const t_attr* a)
{
    return std::atomic_ref<symbol*>(const_cast<t_attr*>(a)->type).load(std::memory_order_acquire);
}
inline void attr_type_set(t_attr* a, symbol* type)
{
    std::atomic_ref<symbol*>(a->type).store(type, std::memory_order_release);
}

// The name "getname" answers for an attribute of the kernel's own classes (read directly);
// null for any other object, which must be asked.
symbol* attr_name_direct(void* x);

// "settype" on an attribute whose value lives in its owner: refused with an error when an
// element of the new type is larger than one of the old type (it would not fit the field).
bool attr_offset_settype(t_attr* a, symbol* type);

// "settype" on a generic attribute: under its lock, converts the stored values from the old
// type to the new one (values that cannot be kept read as 0) and sets the type.
void attr_generic_settype(t_attribute* x, symbol* type);

// One A_CANT method of a class table.
struct AttrMethodEntry {
    method fn;
    const char* name;
};
// Makes a class of the attribute layer: class_new, then the common attribute methods when
// `common` (attr_setup_class), then the table's methods in order; null when class_new fails.
kivclass* attr_build_class(const char* name, method construct, method free, t_atom_long size, bool common,
                           std::initializer_list<AttrMethodEntry> methods);

// A class method that answers the accessor as a method ("get_default", "set_default").
template <auto Accessor>
void* attr_answer_accessor(void*)
{
    return reinterpret_cast<void*>(as_method(Accessor));
}

// A getter's output of n atoms: the caller's block when it gives one (n cut to *ac), else a
// new block (*av null when n is 0). A negative *ac counts as 0. -4 with *ac 0 when out of
// memory; 0 otherwise.
t_kiv_err attr_getter_block(t_atom_long* ac, atom** av, t_atom_long& n);
// A getter's single atom: the caller's block when it gives one, else a new atom with *ac 1.
// A negative *ac counts as 0. -4 with *ac 0 when out of memory; 0 otherwise.
t_kiv_err attr_getter_one(t_atom_long* ac, atom** av);

// Value types: the element size (0 for a type outside the table).
std::size_t attr_type_size(symbol* type);
// Converts one element to an atom; unknown types give long 0.
void attr_element_to_atom(symbol* type, const void* element, atom* a);
// Converts an atom into one element; unknown types leave it untouched.
void attr_atom_to_element(symbol* type, void* element, const atom* a);
// Posts "attribute: unknown type '%s'" when the type has no element size; true when known.
bool attr_check_type(symbol* type);

// Direct forms of the common methods (null attribute: as the methods answer).
method attr_getmethod(t_attr* a, symbol* which);
// "get": the getter, then the get filter; 0.
t_kiv_err attr_send_get(t_attr* a, void* owner, t_atom_long* ac, atom** av);
// "set": through the set filter when installed; 0.
t_kiv_err attr_send_set(t_attr* a, void* owner, t_atom_long ac, atom* av);
// Sends the filter "filter" over the atoms; its answer.
t_kiv_err attr_apply_filter(void* filter, void* owner, t_attr* a, t_atom_long ac, atom* av);

// The thread-specific atom of this thread for a key (the zero atom when never written).
atom attr_threadspecific_value(t_atom_ulong key);

// A valid object whose class answers "class_attribute" (checked by method lookup).
bool attr_is_attribute(void* x);

// atom_setparse of text into out, which holds *count atoms (*count: how many were read), as the
// lexer now reads it; the atoms of a short text read before are copied from then.
void attr_parse_short(const char* text, atom* out, long* count);

}  // namespace kiv::objects
