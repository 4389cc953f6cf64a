// Box scaling, keeping the shape of cords between boxes that move together, and swapping a
// patcher's box or cord list.
#include <cmath>

#include "kiv/attr.h"
#include "kiv/jconvert.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jpatchline.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "queries/queries_internal.h"

namespace {

// Only a finite factor above 0 makes a rectangle that can be drawn.
bool usable_factor(double f)
{
    return std::isfinite(f) && f > 0;
}

void set_scaled(t_jbox* b, const char* attr, t_rect r, double factor)
{
    r = t_rect{r.x * factor, r.y * factor, r.width * factor, r.height * factor};
    object_attr_set_rect(b, gensym(attr), &r);
}

bool has_midpoints(t_jpatchline* l)
{
    return l->midpoints && static_cast<t_atom_long*>(l->midpoints)[0] > 0;
}

void swap_list(t_linklist*& held, t_linklist* list)
{
    if (held == list)
        return;
    t_linklist* old = held;
    held = list;
    if (old)
        linklist_chuck(old);
}

}  // namespace

extern "C" {

void jpatcher_scalebox(t_jbox* b, double factor)
{
    if (!b || !usable_factor(factor))
        return;
    // Both are read before either is set: the presentation rectangle reads as the patching one
    // while the box is not in the presentation, and is all zero then.
    t_rect patching, presentation;
    const bool p_ok = object_attr_get_rect(b, gensym("patching_rect"), &patching) == 0;
    const bool q_ok = b->b_presentation && object_attr_get_rect(b, gensym("presentation_rect"), &presentation) == 0;
    if (p_ok)
        set_scaled(b, "patching_rect", patching, factor);
    if (q_ok)
        set_scaled(b, "presentation_rect", presentation, factor);
}

void jpatcher_scaleboxfont(t_jbox* b, double ratio)
{
    if (b)
        object_attr_setfloat(b, gensym("fontsize"), object_attr_getfloat(b, gensym("fontsize")) * ratio);
}

void jpatcher_offsetlines(t_jpatchline* l, t_jbox* source, double dx, double dy, t_linklist* moved)
{
    if (!l || !source || !moved || !has_midpoints(l) || l->box1 != source || !l->box2 ||
        linklist_objptr2index(moved, l->box2) < 0)
        return;
    jpatchline_offsetmidpoints(l, dx, dy);
}

void jpatcher_swapboxlist(t_jpatcher* p, t_linklist* list)
{
    if (p)
        swap_list(p->boxes, list);
}

void jpatcher_swaplinelist(t_jpatcher* p, t_linklist* list)
{
    if (p)
        swap_list(p->lines, list);
}

}
