// The "int", "float", "list" and "anything" methods of a value frame, each handing its atoms
// to the frame's input function with the kind of what arrived.
#pragma once

#include "kiv/kernel.h"
#include "valueobj/value_frame.h"

namespace kiv::objects {

template <t_kiv_err (*Input)(void* x, symbol* s, long ac, atom* av, long kind)>
struct TypedInput {
    static void int_in(void* x, t_atom_long n)
    {
        atom a;
        atom_setlong(&a, n);
        Input(x, nullptr, 1, &a, ARRAYOBJ_KIND_INT);
    }
    static void float_in(void* x, double f)
    {
        atom a;
        atom_setfloat(&a, f);
        Input(x, nullptr, 1, &a, ARRAYOBJ_KIND_FLOAT);
    }
    static void list_in(void* x, symbol*, long ac, atom* av) { Input(x, nullptr, ac, av, ARRAYOBJ_KIND_LIST); }
    static void anything_in(void* x, symbol* s, long ac, atom* av)
    {
        Input(x, s, ac, av, s ? ARRAYOBJ_KIND_ANYTHING : ARRAYOBJ_KIND_LIST);
    }
};

}  // namespace kiv::objects
