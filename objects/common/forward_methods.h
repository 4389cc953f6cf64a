// "bang", "int" and "float" methods that hand the message on, with its selector and atoms,
// to the class's general message function, as "list" and "anything" reach it.
#pragma once

#include "common/method_cast.h"

namespace kiv::objects {

template <class T, void (*F)(T*, symbol*, long, atom*)>
struct Forward {
    static void bang(T* x) { F(x, gensym("bang"), 0, nullptr); }
    static void integer(T* x, t_atom_long n)
    {
        atom a;
        atom_setlong(&a, n);
        F(x, gensym("int"), 1, &a);
    }
    static void real(T* x, double f)
    {
        atom a;
        atom_setfloat(&a, f);
        F(x, gensym("float"), 1, &a);
    }
    // Adds "bang", "int", "float", "list" and "anything".
    static void add(kivclass* c)
    {
        add_method(c, &bang, "bang");
        add_method(c, &integer, "int", atomtype_long);
        add_method(c, &real, "float", atomtype_float);
        add_method(c, F, "list", atomtype_gimme);
        add_method(c, F, "anything", atomtype_gimme);
    }
};

}  // namespace kiv::objects
