// Painting the object box: its background and the bands of the text margins above and below
// the text (the text field draws the text itself).
#include <algorithm>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jgraphics.h"
#include "kiv/jnewobj.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "objectbox/objectbox_internal.h"
#include "kiv/literal_symbol.h"

namespace kiv::editor {
namespace {

// The vertical margin is 4, or 6 in a patcher with "tallnewobj" set; the side margin is 4 in both
// cases.
constexpr double kSideMargin = 4;
constexpr double kTallMargin = 6;
constexpr double kMargin = 4;

// Margins wider than this draw a band one unit narrower, so that the text keeps its place.
double band(double margin)
{
    // The test is strict: 4 stays 4, while the tall margin of 6 gives a band of 5.
    return margin > kMargin ? margin - 1 : margin;
}

// The fill covers the whole rectangle first and the bands go over its top and bottom, so the order
// matters. For a height of 22 and a bottom band of 4, the lower band starts 18 below the top edge.
void paint_into(t_jnewobj* x, t_jgraphics* g, const t_rect& rect)
{
    const PaintPlan plan = paint_plan(x, rect);
    jgraphics_set_source_jrgba(g, &plan.fill);
    jgraphics_rectangle(g, rect.x, rect.y, rect.width, rect.height);
    jgraphics_fill(g);
    jgraphics_set_source_jrgba(g, &plan.bands);
    jgraphics_rectangle(g, rect.x, rect.y, rect.width, plan.top);
    jgraphics_fill(g);
    jgraphics_rectangle(g, rect.x, rect.y + rect.height - plan.bottom, rect.width, plan.bottom);
    jgraphics_fill(g);
}

// Takes just the size from the view's rectangle and draws from 0, 0. Without a view, a rectangle
// or a graphics context nothing is drawn.
void jnewobj_paint(t_jnewobj* x, object* view)
{
    t_rect r{};
    if (!view || jbox_get_rect_for_view(reinterpret_cast<object*>(x), view, &r) != 0)
        return;
    if (auto* g = static_cast<t_jgraphics*>(object_method(view, kiv::patcher::lit<"getjgraphics">())))
        paint_into(x, g, t_rect{0, 0, r.width, r.height});
}

void jnewobj_margins_method(t_jnewobj* x, t_jpatcher* p)
{
    jnewobj_updatetextmargins(x, p);
}

}  // namespace

t_jpatcher* patcher_of(t_jnewobj* x)
{
    return reinterpret_cast<t_jpatcher*>(jbox_get_patcher(reinterpret_cast<object*>(x)));
}

// paint_plan reads these margins back from the text field, so the bands follow what is set here. A
// null patcher gives the normal margin.
void jnewobj_updatetextmargins(t_jnewobj* x, t_jpatcher* p)
{
    object* tf = x->box.b_textfield;
    if (!tf)
        return;
    const double t = p && object_attr_getlong(p, kiv::patcher::lit<"tallnewobj">()) ? kTallMargin : kMargin;
    const double margins[4] = {kSideMargin, t, kSideMargin, t};
    object_attr_setdouble_array(tf, kiv::patcher::lit<"textmargins">(), 4, margins);
}

PaintPlan paint_plan(t_jnewobj* x, const t_rect& rect)
{
    PaintPlan plan{rect, kMargin, kMargin, x->bgcolor, {0, 0, 0, 1}};
    // Preset so that a box without a text field still gets bands of 4.
    double m[4] = {0, kMargin, 0, kMargin};
    if (x->box.b_textfield)
        object_attr_getdouble_array(x->box.b_textfield, kiv::patcher::lit<"textmargins">(), 4, m);
    plan.top = band(m[1]);
    plan.bottom = band(m[3]);
    if (x->box.b_bogus) {
        // Without the theme colour, a placeholder still stands out.
        t_jrgba on{0.85, 0.3, 0.3, 1};
        t_jrgba off{0.6, 0.1, 0.1, 1};
        jcolor_getcolor(kiv::patcher::lit<"object_bogus_color">(), &on, &off);
        plan.fill = on;
        plan.bands = off;
    } else {
        // Writes four doubles starting at red, which relies on the colour's members lying in a row
        // in memory.
        object_attr_getdouble_array(x, kiv::patcher::lit<"color">(), 4, &plan.bands.red);
    }
    return plan;
}

void add_paint_methods(kivclass* c)
{
    using kiv::objects::as_method;
    class_addmethod(c, as_method(&jnewobj_paint), "paint", atomtype_cant, 0);
    class_addmethod(c, as_method(&jnewobj_margins_method), "updatetextmargins", atomtype_cant, 0);
}

}  // namespace kiv::editor

// Paints into the caller's rectangle, origin included. The class is checked before the cast, which
// is valid for a t_jnewobj and no other box.
extern "C" void jnewobj_paintinto(t_jbox* b, t_jgraphics* g, const t_rect* rect)
{
    if (b && g && rect && object_classname(b) == kiv::patcher::lit<"newobj">())
        kiv::editor::paint_into(reinterpret_cast<kiv::editor::t_jnewobj*>(b), g, *rect);
}
