// What the array and string boxes share: one named value per box, taken by name, and the
// box's inlets, outlets, help texts and value-method tables.
#pragma once

#include <cstdio>
#include <initializer_list>

#include "boxes/box_common.h"
#include "common/method_attr.h"
#include "kiv/kernel.h"

namespace kiv::objects {

// Makes the box's outlets from right to left (dump outlet, stored under "dumpout"; atoms
// outlet; value outlet) and its right inlet, a proxy numbered 1.
inline void value_box_io(void* x, void** atoms_outlet, void** value_outlet, void** proxy)
{
    object_obex_storeflags(x, gensym("dumpout"), outlet_new(x, nullptr), HASHTAB_FLAG_DATA);
    *atoms_outlet = outlet_new(x, nullptr);
    *value_outlet = outlet_new(x, nullptr);
    *proxy = proxy_new(x, 1, nullptr);
}

// Help texts: two inlets, three outlets.
inline void value_box_assist(long m, long a, char* s, const char* const (&inlets)[2], const char* const (&outlets)[3])
{
    const char* text = "";
    if (m == kAssistInlet) {
        if (a >= 0 && a < 2)
            text = inlets[a];
    } else if (a >= 0 && a < 3) {
        text = outlets[a];
    }
    std::snprintf(s, kAssistSize, "%s", text);
}

// Moves the box to the value registered under the name (a new unique one when absent or
// empty), registering a new value made by make when there is none, and lets the old value go.
// False when no value could be had; the box then keeps its old one.
template <class V>
bool value_box_rename(V*& value, symbol*& current, symbol* name, V* (*find_retain)(symbol*), V* (*make)(),
                      V* (*register_named)(V*, symbol**))
{
    if (name && name == current)
        return true;
    if (!name || !name->name[0])
        name = symbol_unique();
    V* found = find_retain(name);
    if (!found) {
        V* made = make();
        found = made ? register_named(made, &name) : nullptr;
        if (!found)
            return false;
    }
    V* previous = value;
    value = found;
    current = name;
    if (previous)
        object_release(previous);
    return true;
}

// Freeing a box: its reference to the value (shared values live on in their other holders)
// and its right inlet.
template <class V>
void value_box_free(V*& value, void* proxy)
{
    if (value)
        object_release(value);
    value = nullptr;
    if (proxy)
        object_free(proxy);
}

// A value method of a nobox value class (arguments in, one result atom out) and whether it
// carries the method attribute "atomex".
template <class T>
struct ValueMethod {
    const char* name;
    t_kiv_err (*fn)(T*, symbol*, long, atom*, atom*);
    bool atomex;
};

inline long value_atomex_constructor(void*)
{
    return 1;
}

// Adds the value methods and "atomex_constructor".
template <class T>
void add_value_methods(kivclass* c, std::initializer_list<ValueMethod<T>> methods)
{
    for (const ValueMethod<T>& m : methods) {
        class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(m.fn)), m.name, atomtype_gimmeback,
                        0);
        if (m.atomex)
            add_method_attr(c, m.name, "atomex", "long", "1");
    }
    class_addmethod(c, reinterpret_cast<method>(reinterpret_cast<void (*)()>(value_atomex_constructor)),
                    "atomex_constructor", atomtype_cant, 0);
}

}  // namespace kiv::objects
