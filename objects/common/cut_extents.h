// The part of n > 0 elements (characters of a text, elements of an array) that a sub-part with
// an inclusive end, or a slice with an exclusive end, takes: a start past the end is the last
// element, negative positions count from the end, and a slice's end 0 means the end.
#pragma once

#include <algorithm>

#include "kiv/kernel.h"

namespace kiv::objects {

struct CutExtents {
    t_atom_long first;
    t_atom_long last;  // below first: a sub-part runs backwards, a slice is empty
};

inline CutExtents cut_extents(t_atom_long start, t_atom_long end, bool has_end, bool slice, t_atom_long n)
{
    t_atom_long s = std::min(start, n - 1);
    if (s < 0)
        s = std::max<t_atom_long>(s + n, 0);
    if (!has_end)
        return {s, n - 1};
    t_atom_long v = std::min(end, slice ? n : n - 1);
    if (slice && v == 0)
        v = n;
    if (v < 0)
        v = std::max<t_atom_long>(v + n, 0);
    return {s, slice ? v - 1 : v};
}

}  // namespace kiv::objects
