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

// The entry a typed call may use as it stands, or null.
inline messlist* typed_usable(messlist* e)
{
    return e && e->types[0] != atomtype_cant ? e : nullptr;
}

// A connection's memo of the entry its last typed message reached: the receiver's message
// list in the low 56 bits and the entry's index in it in the top 8. One word, so that threads
// sharing a connection never see a torn memo; a memo names a list, so a receiver of
// another class at the same address never uses it.
inline constexpr unsigned kMemoIndexShift = 56;
inline constexpr t_atom_ulong kMemoListMask = (t_atom_ulong{1} << kMemoIndexShift) - 1;

// The entry typed lookup answers for a live receiver x of a connection whose class holds s
// in its message list and needs no wrapper; null when the general lookup must decide. The
// connection's memo word *memo serves while x's list is its class's current list and a scan
// of that list is the class lookup (no method table in use); the class record is read only
// to confirm it.
inline messlist* typed_entry_memo(void* x, symbol* s, t_atom_ulong* memo)
{
    const auto* o = static_cast<const object*>(x);
    if (!o || o->magic != KIV_OBJECT_MAGIC || !s)
        return nullptr;
    messlist* list = o->message_list;
    kivclass* c = class_from_entry1(list);
    if (!c || (c->flags & CLASS_FLAG_OBJECT_METHODS))
        return nullptr;
    if (c->message_list + 1 != list || (c->method_table && c->message_count > 20))
        return typed_usable(class_list_entry(c, s));
    const auto address = reinterpret_cast<t_atom_ulong>(list);
    const t_atom_ulong m = __atomic_load_n(memo, __ATOMIC_RELAXED);
    if ((m & kMemoListMask) == address) {
        messlist* e = list + (m >> kMemoIndexShift);
        if (e->selector == s)
            return typed_usable(e);
    }
    messlist* e = list;
    while (e->selector && e->selector != s)
        ++e;
    if (!e->selector)
        return nullptr;
    const auto index = static_cast<t_atom_ulong>(e - list);
    if (index < 256 && (address & ~kMemoListMask) == 0)
        __atomic_store_n(memo, address | (index << kMemoIndexShift), __ATOMIC_RELAXED);
    return typed_usable(e);
}

// The most values a fast typed call takes.
inline constexpr t_atom_long kFastTypedValues = 7;

// Whether a message may take the fast typed call at all: a plain selector (not a
// registered-object one) and a list of at most kFastTypedValues atoms. A sender tests this
// once per message.
inline bool typed_message_fast(const symbol* s, t_atom_long ac, const atom* av)
{
    return s && ac >= 0 && ac <= kFastTypedValues && (ac == 0 || av) && !is_registered_selector(s);
}

// How the values of a message pass to a method: each as its word, some as floats (for the
// loop of typed_call_fast_checked to sort out), or not by the fast call at all.
enum class fast_values { words, floats, none };

// How value i of av passes to m: as its word when it is an integer or a symbol where m takes
// one (its code, or the "or zero" / "or empty" form, which differs in bit 2 only).
inline fast_values fast_value(const messlist* m, const atom* av, int i)
{
    const auto type = static_cast<unsigned short>(av[i].a_type);
    const auto code = static_cast<unsigned char>(m->types[i]) & ~4u;
    if (type == code && (type | 2) == 3)  // 1 (integer) or 3 (symbol)
        return fast_values::words;
    return code == atomtype_float ? fast_values::floats : fast_values::none;
}

// How the values of av pass to m, which takes no more of them. Unrolled, with no jump table:
// one predictable branch per value.
inline fast_values fast_values_of(const messlist* m, t_atom_long ac, const atom* av)
{
    if (ac < kFastTypedValues && m->types[ac])
        return fast_values::none;
#pragma GCC unroll 7
    for (int i = 0; i < kFastTypedValues; ++i) {
        if (i >= ac)
            break;
        if (const fast_values v = fast_value(m, av, i); v != fast_values::words) [[unlikely]]
            return v;
    }
    return fast_values::words;
}

// Calls m of x, for a message typed_message_fast accepted, with its atoms converted to the
// method's types, and sets result; false (nothing called) when the general path must run:
// the creation receiver, values that need more than an integer widened to a float, missing
// or extra values, or a value list with no call shape. The call reads the atoms' words in
// place unless an integer is widened.
inline bool typed_call_fast_checked(void* x, const messlist* m, t_atom_long ac, const atom* av, void*& result)
{
    if (!m->method || x == KIV_STATIC_SYM(hash_N)->binding)
        return false;
    unsigned floats = 0;
    unsigned widen = 0;
    if (const fast_values v = fast_values_of(m, ac, av); v == fast_values::none) [[unlikely]] {
        return false;
    } else if (v == fast_values::floats) [[unlikely]] {
        // A float argument takes a float or an integer widened to one; the rest pass as words.
        for (t_atom_long i = 0; i < ac; ++i) {
            const fast_values kind = fast_value(m, av, static_cast<int>(i));
            if (kind == fast_values::words)
                continue;
            const short type = av[i].a_type;
            if (kind == fast_values::none || (type != atomtype_long && type != atomtype_float))
                return false;
            if (type == atomtype_long)
                widen |= 1u << i;
            floats |= 1u << i;
        }
    }
    const shape_fn call = g_object_shapes.find(ac, floats);
    if (!call)
        return false;
    if (!widen) {
        result = call(m->method, x, av);
        return true;
    }
    // The call reads the words only: each value's word, an integer widened where flagged.
    atom values[kFastTypedValues];
    for (t_atom_long i = 0; i < ac; ++i) {
        if (widen & (1u << i))
            values[i].a_w.w_float = static_cast<double>(av[i].a_w.w_long);
        else
            values[i].a_w = av[i].a_w;
    }
    result = call(m->method, x, values);
    return true;
}

// typed_call_fast_checked for any message.
inline bool typed_call_fast(void* x, const messlist* m, const symbol* s, t_atom_long ac, const atom* av,
                            void*& result)
{
    return typed_message_fast(s, ac, av) && typed_call_fast_checked(x, m, ac, av, result);
}

}  // namespace kiv::objects
