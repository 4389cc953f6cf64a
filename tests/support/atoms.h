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

// An atom of any type with its word set as a long (separators, dollar references).
inline atom T(short type, t_atom_long word = 0)
{
    atom a;
    a.a_type = type;
    a.a_w.w_long = word;
    return a;
}

// A dollar-symbol atom ("$1-foo" is held as the name "1-foo").
inline atom Y(const char* name)
{
    atom a;
    a.a_type = atomtype_dollar_symbol;
    a.a_w.w_sym = gensym(name);
    return a;
}

}  // namespace kiv::test
