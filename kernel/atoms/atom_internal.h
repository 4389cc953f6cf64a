// Atom operations used inside the kernel only.
#pragma once

#include "kiv/atom.h"

KIV_BEGIN_C

// The value as a long (floats cut toward zero, saturating, NaN 0); other types 0. a not null.
t_atom_long atom_toint(const atom* a);
// The value as a double; types other than long and float give 0. a not null.
double atom_tofloat(const atom* a);
// The object when the atom holds a valid object whose class is named classname, else null.
void* atom_getobjclass(const atom* a, symbol* classname);
// Copies count atoms from src to dst; the ranges may overlap.
void atom_copy(long count, const atom* src, atom* dst);

// Replaces a «#n» (marker '#') or «$n» (marker '$') argument reference in a by argument n of
// argv (counted from 0). A missing argument gives the symbol "#n" with makepound set, else 0.
// A replaced string object is freed unless keepstring is set. 1 when a was replaced, else 0.
long atom_replacearg(atom* a, long argc, const atom* argv, char marker, char makepound,
                     char keepstring);

// A string object atom becomes the symbol of its text and the string object is freed;
// any other atom is left alone.
void string_toatom(atom* a);

KIV_END_C
