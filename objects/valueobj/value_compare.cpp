// Elements of value operators: made ready for output, and compared.
#include <cstring>

#include "kiv/dictformat.h"
#include "kiv/strutil.h"
#include "registry/registry_internal.h"
#include "valueobj/value_atoms.h"
#include "valueobj/value_frame.h"
#include "valueobj/valueobj.h"

using kiv::objects::value_namespace_of;

namespace {

// Turns value objects into symbols that can leave through an outlet, and decides whether two
// elements are equal. For output, an atom is copied, its object is held for the caller, and the
// copy becomes a registered reference. Comparison is layered: the complex form looks up symbols
// that may name registered values and leaves other pairs to the atom comparison, which passes two
// objects to the object comparison and an object with a symbol to a rule for placeholders and
// text. The comparisons return 0 for equal, so a result must not be read as a truth value.
bool is_class(void* x, const char* name)
{
    return x && object_classname(x) == gensym(name);
}

// The cast is unchecked, so callers test for class "string" first. A null text reads as "", which
// keeps strcmp and strlen off a null pointer.
const char* string_text(void* x)
{
    const char* text = string_getptr(static_cast<t_string*>(x));
    return text ? text : "";
}

// Rule for an object against a symbol: 0 equal, 1 different, -1 undecided.
long compare_object_symbol(void* x, symbol* s)
{
    if (s == gensym("emptyarray") && is_class(x, "atomarray") && atomarray_getsize(static_cast<t_atomarray*>(x)) == 0)
        return 0;
    if (s == gensym("emptystring") && is_class(x, "string") && string_text(x)[0] == 0)
        return 0;
    if (s == gensym("emptydict") && is_class(x, "dictionary") &&
        dictionary_getentrycount(static_cast<t_dictionary*>(x)) == 0)
        return 0;
    if (is_class(x, "string"))
        return std::strcmp(string_text(x), s->name) == 0 ? 0 : 1;
    // An array or dictionary that matched no placeholder lands here; arrayobj_compare_atoms then
    // falls through to its type check and answers 1.
    return -1;
}

}  // namespace

extern "C" {

void arrayobj_prep_atom_for_output(const atom* src, atom* dst, void** retained, long prefer_symbol)
{
    // Cleared before any early return, so the caller can test *retained on every path.
    if (retained)
        *retained = nullptr;
    if (!src || !dst)
        return;
    *dst = *src;
    void* x = src->a_type == atomtype_object ? src->a_w.w_obj : nullptr;
    if (!x)
        return;
    // A longer string, or any string without prefer_symbol, goes on to be sent as a reference.
    if (prefer_symbol && is_class(x, "string") && std::strlen(string_text(x)) <= 32767) {
        atom_setsym(dst, gensym(string_text(x)));
        return;
    }
    object_retain(x);
    // Without a place to hand the reference over it is given back at once, so the caller must then
    // hold the object itself.
    if (retained)
        *retained = x;
    else
        object_release(x);
    symbol* ref = reg_object_singlesymbyptr(x);
    if (!ref) {
        if (symbol* ns = value_namespace_of(x)) {
            // The new name counts only if the registry answers with this same object; otherwise
            // the class name is sent instead.
            if (object_register(ns, symbol_unique(), x) == x)
                ref = reg_object_singlesymbyptr(x);
        }
    }
    if (!ref) {
        symbol* cn = object_classname(x);
        ref = cn ? cn : gensym("<unknown>");
    }
    atom_setsym(dst, ref);
}

long arrayobj_compare_objects(void* a, void* b)
{
    // This also makes two nulls equal, and keeps one array from being read-locked twice below.
    if (a == b)
        return 0;
    if (!a || !b || object_classname(a) != object_classname(b))
        return 1;
    if (is_class(a, "atomarray")) {
        auto x = static_cast<t_atomarray*>(a);
        auto y = static_cast<t_atomarray*>(b);
        atomarray_rdlock(x);
        atomarray_rdlock(y);
        const long r = dictionary_atoms_compare(static_cast<long>(x->count), x->atoms, static_cast<long>(y->count),
                                                y->atoms, 0);
        atomarray_rdunlock(y);
        atomarray_rdunlock(x);
        return r ? 1 : 0;
    }
    if (is_class(a, "string"))
        return std::strcmp(string_text(a), string_text(b)) == 0 ? 0 : 1;
    if (is_class(a, "dictionary"))
        return dictionary_compare(static_cast<t_dictionary*>(a), static_cast<t_dictionary*>(b), 0) ? 1 : 0;
    return 1;
}

long arrayobj_compare_atoms(const atom* a, const atom* b)
{
    if (!a || !b)
        return 1;
    if (a->a_type == atomtype_object && b->a_type == atomtype_object)
        return arrayobj_compare_objects(a->a_w.w_obj, b->a_w.w_obj);
    // Finds an object-symbol pair in either order, so the result does not depend on which side
    // holds the symbol.
    const atom* obj = a->a_type == atomtype_object ? a : b->a_type == atomtype_object ? b : nullptr;
    const atom* sym = a->a_type == atomtype_symbol ? a : b->a_type == atomtype_symbol ? b : nullptr;
    if (obj && sym && obj->a_w.w_obj && sym->a_w.w_sym) {
        const long r = compare_object_symbol(obj->a_w.w_obj, sym->a_w.w_sym);
        if (r >= 0)
            return r;
    }
    // There is no numeric conversion: the long 1 and the float 1.0 are different.
    if (a->a_type != b->a_type)
        return 1;
    if (a->a_type == atomtype_float)
        return fuzzy_floatcmp(a->a_w.w_float, b->a_w.w_float, 1e-6) ? 0 : 1;
    if (a->a_type == atomtype_long)
        return a->a_w.w_long == b->a_w.w_long ? 0 : 1;
    // Symbols are interned, so the same text means the same pointer.
    return a->a_w.w_obj == b->a_w.w_obj ? 0 : 1;
}

long arrayobj_compare_atoms_complex(const atom* a, const atom* b)
{
    if (!a || !b || a->a_type != atomtype_symbol || b->a_type != atomtype_symbol)
        return arrayobj_compare_atoms(a, b);
    symbol* ns[2] = {};
    symbol* name[2] = {};
    void* x[2] = {};
    const bool resolved[2] = {
        reg_object_singlesym_split_resolve(a->a_w.w_sym, &ns[0], &name[0], &x[0]) == 0 && x[0],
        reg_object_singlesym_split_resolve(b->a_w.w_sym, &ns[1], &name[1], &x[1]) == 0 && x[1],
    };
    if (!resolved[0] && !resolved[1])
        return a->a_w.w_sym == b->a_w.w_sym ? 0 : 1;
    if (resolved[0] && resolved[1] && ns[0] == ns[1]) {
        // Both objects are held so that neither can go away during the comparison.
        object_retain(x[0]);
        object_retain(x[1]);
        const long r = arrayobj_compare_objects(x[0], x[1]);
        object_release(x[1]);
        object_release(x[0]);
        return r;
    }
    // One side names a value (the left one when both do): only a string compares with text.
    const int k = resolved[0] ? 0 : 1;
    if (!is_class(x[k], "string"))
        return 1;
    object_retain(x[k]);
    const long r = compare_object_symbol(x[k], (k == 0 ? b : a)->a_w.w_sym);
    object_release(x[k]);
    return r == 0 ? 0 : 1;
}

}  // extern "C"
