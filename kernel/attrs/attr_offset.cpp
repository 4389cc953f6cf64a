// Attributes whose value lives in the owner object: "attr_offset" (one value at a byte offset)
// and "attr_offset_array" (up to size elements, with an optional long count in the owner).
#include <algorithm>
#include <cstring>

#include "kiv/atom.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "attrs/attr_internal.h"
#include "classes/method_call.h"

using namespace kiv::objects;

namespace {

// Serves attributes whose value sits inside the owner object at a byte offset. Two attribute
// classes are built here; their messages adjust and report offsets and sizes, and their
// constructors call the exported _new functions, which install the get and set accessors below
// unless the caller brings its own. An accessor adds the offset to the owner's address and leaves
// the conversion between bytes and atoms to attr_element_to_atom and attr_atom_to_element, driven
// by the attribute's type. Offset, type and array size must describe the owner's real layout,
// because the addresses come from them alone.
char* field(void* owner, t_atom_long offset)
{
    return static_cast<char*>(owner) + offset;
}

// Array element size: every table type but "filepath" (0: reads long 0, writes nothing).
std::size_t array_elem(symbol* type)
{
    return type == attr_syms().filepath ? 0 : attr_type_size(type);
}

// Bytes cleared per element past the written count; "atom" elements are left as they are.
std::size_t clear_size(symbol* type)
{
    return type == attr_syms().atom ? 0 : array_elem(type);
}

// ---- "attr_offset"

void* off_getsize(t_attr_offset*)
{
    return reinterpret_cast<void*>(1);
}

// Answers -2 for a null attribute and null once stored. Only the number changes: the value stays
// at the old place in the owner, while later gets and sets go to the new one.
void* off_offset(t_attr_offset* x, t_atom_long offset)
{
    if (!x)
        return reinterpret_cast<void*>(-2);
    x->offset = offset;
    return nullptr;
}

void* off_getoffset(t_attr_offset* x)
{
    return reinterpret_cast<void*>(x ? x->offset : 0);
}

// Registered for both classes, since it touches no field of either: the generic clone makes the
// object and attr_object_clone then completes it from x. Null when the first step fails.
void* off_clone(t_attr_offset* x)
{
    void* copy = object_clone_generic(x);
    if (copy)
        attr_object_clone(x, copy);
    return copy;
}

// Also the free method of both classes. Offsets, size and count offset are plain numbers, so only
// the common attribute part has anything to delete.
void off_free(t_attr* x)
{
    attr_object_delete(x);
}

void* off_construct(const char* name, symbol* type, t_atom_long flags, method get, method set, t_atom_long offset)
{
    return attr_offset_new(name, type, flags, get, set, offset);
}

// ---- "attr_offset_array"

void* arr_offset(t_attr_offset_array* x, t_atom_long offset)
{
    if (!x)
        return reinterpret_cast<void*>(-2);
    x->offset = offset;
    return nullptr;
}

void* arr_getoffset(t_attr_offset_array* x)
{
    return reinterpret_cast<void*>(x ? x->offset : 0);
}

// An offsetcount of 0 means that the owner has no count field, so a count at the very start of the
// owner cannot be described.
void* arr_offsetcount(t_attr_offset_array* x, t_atom_long offsetcount)
{
    if (!x)
        return reinterpret_cast<void*>(-2);
    x->offsetcount = offsetcount;
    return nullptr;
}

void* arr_getoffsetcount(t_attr_offset_array* x)
{
    return reinterpret_cast<void*>(x ? x->offsetcount : 0);
}

// Stores the maximum as given, even a negative one; the array accessors treat anything below 0 as
// 0.
void* arr_size(t_attr_offset_array* x, t_atom_long size)
{
    if (!x)
        return reinterpret_cast<void*>(-2);
    x->size = size;
    return nullptr;
}

void* arr_getsize(t_attr_offset_array* x)
{
    return reinterpret_cast<void*>(x ? x->size : 0);
}

void* arr_construct(const char* name, symbol* type, t_atom_long size, t_atom_long flags, method get, method set,
                    t_atom_long offsetcount, t_atom_long offset)
{
    return attr_offset_array_new(name, type, size, flags, get, set, offsetcount, offset);
}

}  // namespace

namespace kiv::objects {

kivclass* attr_make_offset_class()
{
    return attr_build_class("attr_offset", as_method(&off_construct), as_method(&off_free), sizeof(t_attr_offset),
                            true,
                            {
                                {as_method(&off_getsize), "getsize"},
                                {as_method(&off_offset), "offset"},
                                {as_method(&off_getoffset), "getoffset"},
                                {as_method(&off_clone), "object_clone"},
                                {as_method(&attr_answer_accessor<&attr_offset_get>), "get_default"},
                                {as_method(&attr_answer_accessor<&attr_offset_set>), "set_default"},
                            });
}

kivclass* attr_make_offset_array_class()
{
    return attr_build_class("attr_offset_array", as_method(&arr_construct), as_method(&off_free),
                            sizeof(t_attr_offset_array), true,
                            {
                                {as_method(&arr_offset), "offset"},
                                {as_method(&arr_getoffset), "getoffset"},
                                {as_method(&arr_offsetcount), "offsetcount"},
                                {as_method(&arr_getoffsetcount), "getoffsetcount"},
                                {as_method(&arr_size), "size"},
                                {as_method(&arr_getsize), "getsize"},
                                {as_method(&off_clone), "object_clone"},
                                {as_method(&attr_answer_accessor<&attr_offset_array_get>), "get_default"},
                                {as_method(&attr_answer_accessor<&attr_offset_array_set>), "set_default"},
                            });
}

// Tells whether the attribute may take the new type; it changes nothing itself. The owner's field
// was laid out for the old type, so the new one must need no more bytes: float64 to int32 passes
// (4 <= 8), while char to long is refused (8 > 1) with an error message.
bool attr_offset_settype(t_attr* a, symbol* type)
{
    symbol* const old = attr_type_of(a);
    const bool array = object_class(a) == attr_class_offset_array();
    // For arrays "filepath" counts as 0 bytes, so any array may become "filepath", but a
    // "filepath" array accepts only types of size 0.
    const std::size_t field_size = array ? array_elem(old) : attr_type_size(old);
    const std::size_t needed = array ? array_elem(type) : attr_type_size(type);
    if (needed <= field_size)
        return true;
    object_error(static_cast<object*>(static_cast<void*>(a)), "attribute %s: type %s does not fit its %s field",
                 a->name ? a->name->name : "", type->name, old ? old->name : "");
    return false;
}

}  // namespace kiv::objects

extern "C" {

KIV_EXPORT void* attr_offset_new(const char* name, symbol* type, t_atom_long flags, method get, method set,
                                 t_atom_long offset)
{
    kivclass* c = attr_class_offset();
    if (!c)
        return nullptr;
    auto x = static_cast<t_attr_offset*>(object_alloc(c));
    if (!x)
        return nullptr;
    // Each accessor falls back on its own, so a custom setter can be paired with the standard
    // getter.
    attr_object_setup(x, name, type, flags, get ? get : as_method(&attr_offset_get),
                      set ? set : as_method(&attr_offset_set));
    x->offset = offset;
    return x;
}

KIV_EXPORT void* attr_offset_array_new(const char* name, symbol* type, t_atom_long size, t_atom_long flags,
                                       method get, method set, t_atom_long offsetcount, t_atom_long offset)
{
    kivclass* c = attr_class_offset_array();
    if (!c)
        return nullptr;
    auto x = static_cast<t_attr_offset_array*>(object_alloc(c));
    if (!x)
        return nullptr;
    attr_object_setup(x, name, type, flags, get ? get : as_method(&attr_offset_array_get),
                      set ? set : as_method(&attr_offset_array_set));
    x->offset = offset;
    x->size = size;
    x->offsetcount = offsetcount;
    return x;
}

KIV_EXPORT t_kiv_err attr_offset_get(void* owner, void* attr, t_atom_long* ac, atom** av)
{
    auto x = static_cast<t_attr_offset*>(attr);
    if (!x || !ac || !av)
        return -2;
    // Has to come before any write to *av, because it provides the room for the one atom.
    if (attr_getter_one(ac, av) != 0)
        return -4;
    *ac = 1;
    symbol* const type = attr_type_of(&x->a);
    // Without an owner, or with a type that has no size, the answer is still one atom, a long 0,
    // and not an error.
    if (owner && attr_type_size(type) > 0)
        attr_element_to_atom(type, field(owner, x->offset), *av);
    else
        atom_setlong(*av, 0);
    return 0;
}

KIV_EXPORT t_kiv_err attr_offset_set(void* owner, void* attr, t_atom_long ac, atom* av)
{
    auto x = static_cast<t_attr_offset*>(attr);
    if (!x || ac == 0 || !av)
        return -2;
    // A null owner is accepted and nothing is written. Only the first atom is used, however many
    // are passed.
    if (owner)
        attr_atom_to_element(attr_type_of(&x->a), field(owner, x->offset), av);
    return 0;
}

KIV_EXPORT t_kiv_err attr_offset_array_get(void* owner, void* attr, t_atom_long* ac, atom** av)
{
    auto x = static_cast<t_attr_offset_array*>(attr);
    if (!x || !ac || !av)
        return -2;
    const t_atom_long size = std::max<t_atom_long>(x->size, 0);
    // Without a count field, or without an owner, all size elements are reported. With size 4, a
    // stored count of 7 gives 4 and a stored -1 gives 0.
    t_atom_long available = size;
    if (x->offsetcount && owner) {
        t_atom_long stored = 0;
        // Copies a full t_atom_long, so the owner's count field must have that width; a narrower
        // field would mix neighbouring bytes into the count.
        std::memcpy(&stored, field(owner, x->offsetcount), sizeof stored);
        // The owner's count never reaches past the array.
        available = std::clamp<t_atom_long>(stored, 0, size);
    }
    t_atom_long n = available;
    if (attr_getter_block(ac, av, n) != 0)
        return -4;
    atom* out = *av;
    symbol* const type = attr_type_of(&x->a);
    const std::size_t elem = array_elem(type);
    for (t_atom_long i = 0; i < n; ++i) {
        // Elements are packed without gaps: with offset 24 and type int32, element 2 is read from
        // byte 24 + 2 * 4 = 32.
        if (elem > 0 && owner)
            attr_element_to_atom(type, field(owner, x->offset) + i * elem, out + i);
        else
            atom_setlong(out + i, 0);
    }
    *ac = n;
    return 0;
}

// Writes at most size elements and ignores atoms beyond that. A null av counts as no atoms, which
// empties the array, and a null owner is a successful call that does nothing.
KIV_EXPORT t_kiv_err attr_offset_array_set(void* owner, void* attr, t_atom_long ac, atom* av)
{
    auto x = static_cast<t_attr_offset_array*>(attr);
    if (!x)
        return -2;
    if (!owner)
        return 0;
    const t_atom_long size = std::max<t_atom_long>(x->size, 0);
    const t_atom_long n = av ? std::clamp<t_atom_long>(ac, 0, size) : 0;
    symbol* const type = attr_type_of(&x->a);
    const std::size_t elem = array_elem(type);
    char* base = field(owner, x->offset);
    if (elem > 0) {
        for (t_atom_long i = 0; i < n; ++i)
            attr_atom_to_element(type, base + i * elem, av + i);
    }
    // With a count field, the count alone tells which elements are valid, so those past n keep
    // their old bytes. Without one, the rest is zeroed so that old values do not show up in the
    // next get: for size 4, type long and 2 atoms, that is (4 - 2) * 8 = 16 bytes from base + 16.
    if (x->offsetcount) {
        std::memcpy(field(owner, x->offsetcount), &n, sizeof n);
    } else if (const std::size_t clear = clear_size(type); clear > 0) {
        std::memset(base + n * elem, 0, static_cast<std::size_t>(size - n) * clear);
    }
    return 0;
}

}  // extern "C"
