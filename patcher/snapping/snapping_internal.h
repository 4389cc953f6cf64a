// Shared by the snapping and hit-test sources.
#pragma once

#include <vector>

#include "kiv/jsnapping.h"

namespace kiv::patcher::snapping {

// The boxes the atoms hold, or all boxes of the patcher (back to front) for none.
std::vector<t_jbox*> boxes_or_all(t_jpatcher* p, t_atom_long count, const atom* boxes);
// The box's rectangle for the view's mode (patching without a view).
t_rect view_rect(t_jbox* b, object* view);
// Whether the rectangles overlap; an empty first one overlaps nothing.
inline bool intersects(const t_rect& a, const t_rect& b)
{
    return b.x < a.x + a.width && b.y < a.y + a.height && a.x < b.x + b.width && a.y < b.y + b.height &&
           a.width > 0 && a.height > 0;
}
// Writes the boxes back as atoms and stores their count.
void store(const std::vector<t_jbox*>& kept, t_atom_long* count, atom* boxes);
// Keeps the boxes of the list that pass the test.
template <class Test>
t_kiv_err keep_if(t_atom_long* count, atom* boxes, Test test)
{
    if (!count || (*count > 0 && !boxes))
        return -1;
    std::vector<t_jbox*> kept;
    for (t_atom_long i = 0; i < *count; ++i)
        if (auto* b = static_cast<t_jbox*>(atom_getobj(boxes + i)); b && test(b))
            kept.push_back(b);
    store(kept, count, boxes);
    return 0;
}

}  // namespace kiv::patcher::snapping
