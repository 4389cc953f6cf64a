// What a box reports for drawing, and its redraw requests: one coalescing queue element per
// patcher, set only while the patcher that shows the box has a visible view.
#include "box/jbox_internal.h"
#include "kiv/attr.h"
#include "kiv/jboxgeometry.h"
#include "kiv/linklist.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"

namespace kiv::patcher {
namespace {

// Used for a box without a patcher. The fill below has an alpha of 0, so such a box is drawn
// without a visible background.
constexpr t_jrgba kBorder{0.5725490196078431, 0.5725490196078431, 0.5725490196078431, 1};
constexpr t_jrgba kFill{1, 1, 1, 0};

// Up from the patcher while an embedded patcher view holds it.
t_jpatcher* showing_patcher(t_jpatcher* p)
{
    static symbol* s_bpatcher = gensym("bpatcher");
    // Climbs one level per pass, so a patcher two "bpatcher" boxes deep yields the outermost one.
    // It stops at a patcher held by another kind of box, or by none.
    while (p && p->box && object_classname(p->box) == s_bpatcher && patcher_of(reinterpret_cast<t_jbox*>(p->box)))
        p = patcher_of(reinterpret_cast<t_jbox*>(p->box));
    return p;
}

t_atom_long visible_views(t_jpatcher* p)
{
    t_atom_long n = 0;
    if (p->views)
        for (t_atom_long i = 0, count = linklist_getsize(p->views); i < count; ++i)
            if (object_attr_getlong(linklist_getindex(p->views, i), gensym("visible")))
                ++n;
    return n;
}

void redraw(t_jbox* b, char level)
{
    if (!b)
        return;
    // Stored ahead of the checks, so the level is kept even when no redraw is queued.
    b->b_redrawlevel = level;
    t_jpatcher* p = patcher_of(b);
    if (!p)
        return;
    t_jpatcher* shown = showing_patcher(p);
    // Visibility is asked of the patcher that shows the box, but the queue element set is that of
    // the box's own patcher.
    if (visible_views(shown) > 0 && p->redrawtask)
        sysqelem_set(static_cast<t_sysqelem*>(p->redrawtask));
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

void jbox_getdrawparams(t_jbox* b, object*, t_jboxdrawparams* params)
{
    using namespace kiv::patcher;
    if (!b || !params)
        return;
    t_jpatcher* p = patcher_of(b);
    *params = t_jboxdrawparams{};
    params->d_inletheight = p ? static_cast<float>(p->inletheight) : 8.f;
    params->d_inletvoffset = p ? static_cast<float>(p->inletoffset) : 0.f;
    params->d_outletheight = p ? static_cast<float>(p->outletheight) : 8.f;
    params->d_outletvoffset = p ? static_cast<float>(p->outletoffset) : 0.f;
    params->d_cornersize = p ? static_cast<float>(p->cornersize) : 0.f;
    // A box without an outline reports 0 whatever the patcher's thickness is.
    params->d_borderthickness = b->b_outline ? (p ? static_cast<float>(p->borderthickness) : 1.f) : 0.f;
    params->d_bordercolor = p ? p->bordercolor : kBorder;
    params->d_boxfillcolor = p ? p->fillcolor : kFill;
}

void jbox_redraw(t_jbox* b)
{
    // Level 2 asks for the whole box, against 1 for the contents alone.
    kiv::patcher::redraw(b, 2);
}

void jbox_redrawcontents(t_jbox* b)
{
    kiv::patcher::redraw(b, 1);
}

// Redraws the other boxes in the same patcher that share this box's class name. The box itself is
// left out, and nothing happens while the patcher is being freed.
void jbox_redrawpeers(t_jbox* b)
{
    using namespace kiv::patcher;
    t_jpatcher* p = patcher_of(b);
    if (!p || p->freeing || !p->boxes)
        return;
    symbol* cls = object_classname(b);
    for (t_atom_long i = 0, n = linklist_getsize(p->boxes); i < n; ++i) {
        auto other = static_cast<t_jbox*>(linklist_getindex(p->boxes, i));
        if (other && other != b && object_classname(other) == cls)
            jbox_redraw(other);
    }
}

}
