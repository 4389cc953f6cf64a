// The current path of a context as its elements.
#pragma once

#include <vector>

#include "kiv/jgraphics.h"
#include "kiv/sysmem.h"

namespace kiv::test {

// The block handed out belongs to the caller, so it is copied and then freed here. An empty path
// gives 0 and a null block, which makes an empty vector.
inline std::vector<t_jgraphics_path_elem> elements_of(t_jpath* p)
{
    t_jgraphics_path_elem* block = nullptr;
    const long n = jgraphics_path_getpathelems(p, &block);
    std::vector<t_jgraphics_path_elem> out(block, block + n);
    sysmem_freeptr(block);
    return out;
}

// Works on a copy of the context's path, which has to be destroyed again.
inline std::vector<t_jgraphics_path_elem> elements_of(t_jgraphics* g)
{
    t_jpath* p = jgraphics_copy_path(g);
    std::vector<t_jgraphics_path_elem> out = elements_of(p);
    jgraphics_path_destroy(p);
    return out;
}

// The point an element ends at.
inline std::pair<float, float> end_of(const t_jgraphics_path_elem& e)
{
    // Curves keep their control points first and their end last. A closing element also takes the
    // default and yields its zeros, not a real point.
    switch (e.type) {
    case JGRAPHICS_PATH_QUADRATICTO:
        return {e.x2, e.y2};
    case JGRAPHICS_PATH_CUBICTO:
        return {e.x3, e.y3};
    default:
        return {e.x1, e.y1};
    }
}

inline double length_of(t_jgraphics* g)
{
    t_jpath* p = jgraphics_copy_path(g);
    const double length = jgraphics_path_getlength(p);
    jgraphics_path_destroy(p);
    return length;
}

}  // namespace kiv::test
