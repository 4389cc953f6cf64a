// The common typed call, inline for the message path: a receiver whose class answers the
// selector from its message list, a plain selector, and values of the method's types (an
// integer widened to a float at most). Anything else takes the general path, which gives the
// same answer with its lookups, conversions, defaults and messages.
#pragma once

#include "kiv/object.h"
#include "classes/class_internal.h"
#include "classes/method_call.h"
#include "symbols/symtab.h"

namespace kiv::objects {

// Byte by byte: most selectors differ at the first byte, and none is read past its end.
inline bool is_registered_selector(const symbol* s)
{
    const char* n = s->name;
    return n && n[0] == 'o' && n[1] == 'b' && n[2] == 'j' && n[3] == ':';
}

// The entry typed lookup answers for a live x whose class holds s in its message list and
// needs no wrapper; null when the general lookup must decide.
inline messlist* typed_entry_fast(void* x, symbol* s)
{
    const auto* o = static_cast<const object*>(x);
    if (!o || o->magic != KIV_OBJECT_MAGIC || !s)
        return nullptr;
    kivclass* c = class_from_entry1(o->message_list);
    if (!c || (c->flags & CLASS_FLAG_OBJECT_METHODS))
        return nullptr;
    messlist* e = class_list_entry(c, s);
    return e && e->types[0] != atomtype_cant ? e : nullptr;
}

// Calls m of x with ac atoms converted to its types and sets result; false (nothing called)
// when the general path must run: a registered-object selector, the creation receiver,
// values that need more than an integer widened to a float, missing or extra values, or a
// value list with no call shape.
inline bool typed_call_fast(void* x, const messlist* m, const symbol* s, t_atom_long ac, const atom* av,
                            void*& result)
{
    constexpr t_atom_long kTypes = 7;
    if (!m->method || !s || ac < 0 || ac > kTypes || (ac && !av) || is_registered_selector(s) ||
        x == KIV_STATIC_SYM(hash_N)->binding)
        return false;
    atom values[kTypes];
    unsigned floats = 0;
    for (t_atom_long i = 0; i < ac; ++i) {
        const atom& a = av[i];
        const int code = m->types[i];
        if (code == atomtype_float || code == atomtype_float_or_zero) {
            values[i].a_type = atomtype_float;
            if (a.a_type == atomtype_float)
                values[i].a_w.w_float = a.a_w.w_float;
            else if (a.a_type == atomtype_long)
                values[i].a_w.w_float = static_cast<double>(a.a_w.w_long);
            else
                return false;
            floats |= 1u << i;
            continue;
        }
        const bool is_long = code == atomtype_long || code == atomtype_long_or_zero;
        const bool is_symbol = code == atomtype_symbol || code == atomtype_symbol_or_empty;
        if (!(is_long && a.a_type == atomtype_long) && !(is_symbol && a.a_type == atomtype_symbol))
            return false;
        // Field by field: a 16-byte copy of an atom just written by narrower stores stalls.
        values[i].a_type = a.a_type;
        values[i].a_w = a.a_w;
    }
    if (ac < kTypes && m->types[ac])
        return false;
    const shape_fn call = g_object_shapes.find(ac, floats);
    if (!call)
        return false;
    result = call(m->method, x, values);
    return true;
}

}  // namespace kiv::objects
