// Short constructors of atoms for tests.
#pragma once

#include "kiv/atom.h"
#include "kiv/symbol.h"

namespace kiv::test {

inline atom L(t_atom_long v)
{
    atom a;
    atom_setlong(&a, v);
    return a;
}

inline atom F(double v)
{
    atom a;
    atom_setfloat(&a, v);
    return a;
}

inline atom S(const char* name)
{
    atom a;
    atom_setsym(&a, gensym(name));
    return a;
}

inline atom O(void* o)
{
    atom a;
    atom_setobj(&a, o);
    return a;
}

}  // namespace kiv::test
