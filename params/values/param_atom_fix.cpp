// Copying value atoms by the owner class's rule.
#include "values/param_atom_fix.h"

#include <vector>

#include "kiv/class.h"
#include "kiv/object.h"
#include "kiv/string.h"

namespace kiv::params {

namespace {

struct FixSyms {
    symbol* string = gensym("string");
    symbol* atomarray = gensym("atomarray");
    symbol* dictionary = gensym("dictionary");
};

// The symbols are looked up once, on first use, so that class names can then be compared by
// pointer.
const FixSyms& fix_syms()
{
    static const FixSyms s;
    return s;
}

// A copy of the object, kept alive while it is made; null when it cannot be copied.
void* copy_of(void* o)
{
    // The release below must match a retain that succeeded, so the outcome is remembered.
    const bool held = object_retain(o) == 0;
    void* copy = object_clone(o);
    if (held)
        object_release(o);
    return copy;
}

void set_copy_or_empty(atom* dst, void* o)
{
    if (void* copy = o ? copy_of(o) : nullptr)
        atom_setobj(dst, copy);
    else
        atom_setsym(dst, param_syms().empty);
}

bool value_object_owner(const t_param_object* x)
{
    // A parameter without an owner follows the value-object rule.
    if (!x->owner)
        return true;
    const kivclass* c = object_class(x->owner);
    return c && (c->flags & CLASS_FLAG_VALUE_OBJECT);
}

}  // namespace

t_kiv_err param_utils_atom_fix_objects(const atom* src, atom* dst)
{
    if (atom_gettype(src) != atomtype_object) {
        *dst = *src;
        return 0;
    }
    void* o = atom_getobj(src);
    symbol* cls = o ? object_classname(o) : nullptr;
    const FixSyms& s = fix_syms();
    // A null object has a null class name, which matches none of the three and so ends as the
    // empty symbol.
    set_copy_or_empty(dst, cls == s.string || cls == s.atomarray || cls == s.dictionary ? o : nullptr);
    return 0;
}

t_kiv_err param_utils_atom_fix_objects_legacy(atom* src, atom* dst, char free_strings)
{
    if (atom_gettype(src) != atomtype_object) {
        *dst = *src;
        return 0;
    }
    void* o = atom_getobj(src);
    symbol* cls = o ? object_classname(o) : nullptr;
    if (cls == fix_syms().string) {
        // The text must be turned into a symbol before the string is freed, since the pointer
        // leads into the string.
        const char* text = string_getptr(static_cast<t_string*>(o));
        atom_setsym(dst, gensym(text ? text : ""));
        if (free_strings) {
            object_free(o);
            // The source would otherwise keep a pointer to the freed string. When both are the
            // same atom it already holds the new symbol, which clearing would wipe out.
            if (src != dst)
                atom_setsym(src, param_syms().empty);
        }
        return 0;
    }
    // Unlike the rule for value-object owners, an atom array is not copied here and becomes the
    // empty symbol.
    set_copy_or_empty(dst, cls == fix_syms().dictionary ? o : nullptr);
    return 0;
}

t_kiv_err param_object_atomlist_fix_objects(const t_param_object* x, long count, atom* src, atom* dst,
                                            char free_strings)
{
    if (!x || !src || !dst || count <= 0)
        return -1;
    // The rule is chosen once for the whole list. free_strings matters only under the legacy rule;
    // the other leaves the source objects alone.
    const bool modern = value_object_owner(x);
    for (long i = 0; i < count; ++i) {
        if (modern)
            param_utils_atom_fix_objects(src + i, dst + i);
        else
            param_utils_atom_fix_objects_legacy(src + i, dst + i, free_strings);
    }
    return 0;
}

// The atoms are not cleared and still hold the old pointers, so they must not be read as objects
// or freed again.
void param_utils_free_atom_objects(long count, atom* av)
{
    for (long i = 0; av && i < count; ++i)
        if (atom_gettype(av + i) == atomtype_object)
            if (void* o = atom_getobj(av + i))
                object_free(o);
}

t_atomarray* param_object_owned_atomarray(const t_param_object* x, long count, atom* av)
{
    std::vector<atom> copies(static_cast<size_t>(count > 0 ? count : 0));
    // Strings in the source are not freed, so the caller's atoms stay usable.
    if (count > 0)
        param_object_atomlist_fix_objects(x, count, av, copies.data(), 0);
    t_atomarray* out = atomarray_new(static_cast<long>(copies.size()), copies.data());
    // With the flag set, the array frees the copies along with itself. If no array could be made,
    // they still belong to this function and are freed here.
    if (out)
        atomarray_flags(out, ATOMARRAY_FLAG_OWNS_OBJECTS);
    else
        param_utils_free_atom_objects(static_cast<long>(copies.size()), copies.data());
    return out;
}

}  // namespace kiv::params
