// The frame of a box: its border, its inlets and outlets and the presentation marker.
#include <cmath>

#include "boxview/box_component.h"
#include "component/patcher_component.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jrgba.h"
#include "kiv/object.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {
namespace {

// Draws the edge of a box in canvas units: the border first, then, outside presentation, the
// inlets, the outlets and the presentation marker. BoxComponent::paintFrame decides from the
// view's lock, the selection and the hover and highlight fields which ports may show, gathers the
// colours, and walks the ports. A port is a single fill of port_shape when unconnected, and two
// concentric fills, which read as a ring, when connected or highlighted. The colours set here are
// starting values that read_colours passes to the named look-ups.
struct FrameColours {
    t_jrgba unconnected{0.5, 0.5, 0.5, 1};
    t_jrgba inside{1, 1, 1, 1};
    t_jrgba hot{0.8, 0.2, 0.2, 1}, hotHilite{1, 0.3, 0.3, 1};
    t_jrgba cool{0.2, 0.4, 0.8, 1}, coolHilite{0.3, 0.5, 1, 1};
    t_jrgba outlet{0.3, 0.3, 0.3, 1}, outletHilite{0.5, 0.5, 0.5, 1};
    t_jrgba presentation{0.9, 0.5, 0.9, 1};
    t_jrgba contrast{0, 0, 0, 1};
};

FrameColours read_colours(object* box)
{
    FrameColours c;
    jcolor_getcolor(gensym("patcher_io_unconnected"), &c.unconnected, nullptr);
    jcolor_getcolor(gensym("patcher_io_connected_inside"), &c.inside, nullptr);
    jcolor_getcolor(gensym("patcher_hot_inlet"), &c.hot, &c.hotHilite);
    jcolor_getcolor(gensym("patcher_cool_inlet"), &c.cool, &c.coolHilite);
    jcolor_getcolor(gensym("patcher_outlet"), &c.outlet, &c.outletHilite);
    jcolor_getcolor(gensym("presentation_frame"), &c.presentation, nullptr);
    // The background serves only to derive the contrast colour. The box's own "bgcolor" counts if
    // it yields all four components, else the patcher's is read; both write through &bg.red, so
    // the four doubles of t_jrgba must lie in a row.
    t_jrgba bg{1, 1, 1, 1};
    if (object_attr_getdouble_array(box, gensym("bgcolor"), 4, &bg.red) != 4)
        object_attr_getdouble_array(jbox_get_patcher(box), gensym("bgcolor"), 4, &bg.red);
    jgraphics_jrgba_contrasting(&c.contrast, &bg, 0.21);
    return c;
}

// Whether the object reports the inlet as cold (objects without "assist" have hot inlets).
bool cold_inlet(object* box, t_atom_long index)
{
    object* o = jbox_get_object(box);
    if (!o || !zgetfn(o, gensym("assist")) || !zgetfn(o, gensym("inletinfo")))
        return false;
    char cold = 0;
    object_method(o, gensym("inletinfo"), box, reinterpret_cast<void*>(index), &cold);
    return cold != 0;
}

// A full disc, or the half of it on the inlet's or outlet's side, of the square at (x, y).
void port_shape(t_jgraphics* g, double x, double y, double diameter, bool full, bool outlet,
                const t_jrgba& colour)
{
    const double r = diameter / 2;
    jgraphics_new_path(g);
    if (full) {
        jgraphics_ellipse(g, x, y, diameter, diameter);
    } else {
        // Both halves sweep half a turn, from 0 for an inlet and from pi for an outlet, so they
        // are opposite halves of the same circle.
        const double start = outlet ? M_PI : 0;
        jgraphics_arc(g, x + r, y + r, r, start, start + M_PI);
        jgraphics_close_path(g);
    }
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_fill(g);
}

}  // namespace

void BoxComponent::paintFrame(t_jgraphics* g, const t_jboxdrawparams& params)
{
    t_patcherview* view = getView();
    auto* b = reinterpret_cast<t_jbox*>(box);
    const bool locked = view && view->locked;
    const bool presentation = view && view->presentation;
    const t_rect r = boxRect();
    const double w = r.width, h = r.height;

    // In a locked view ports hide unless the box has b_drawiolocked. In autolock-unselected mode
    // they also hide, until the box is selected, its frame is hovered, it has the inspector button
    // or one of its ports is highlighted.
    bool showIO = true;
    if (locked && !b->b_drawiolocked)
        showIO = false;
    else if (auto_lock_unselected(patcherComponent, this) && !isSelected() && !frameHover && !hasInspectorButton &&
             hilitedInlet < 0)
        showIO = hilitedOutlet >= 0;
    const bool hilite = hilitedInlet != -1 || hilitedOutlet != -1;

    const double bw = params.d_borderthickness;
    // The stroke is centred on its path, so the path is inset by half the width to keep the border
    // inside the box: with width 2 on a box 100 wide it runs from 1 to 99 and covers 0 to 100.
    if (bw > 0 && params.d_bordercolor.alpha > 0)
        stroke_rounded(g, bw / 2, bw / 2, w - bw, h - bw, params.d_cornersize, bw, params.d_bordercolor);
    const FrameColours c = read_colours(box);
    if (presentation)
        return;

    // A highlight opens the loop even when ports are hidden; the highlighted and the connected
    // ports are then drawn, the unconnected ones still need showIO. It also turns half discs into
    // full ones.
    if (showIO || hilite) {
        const bool small = zoomController->zoom > 1.5;
        for (int outlet = 0; outlet < 2; ++outlet) {
            const t_atom_long n = outlet ? jbox_numoutlets(b) : jbox_numinlets(b);
            const int hilited = outlet ? hilitedOutlet : hilitedInlet;
            for (t_atom_long i = 0; i < n; ++i) {
                t_rect p{};
                if (jbox_ioplacement(b, reinterpret_cast<object*>(view), i, &p, nullptr, outlet) != 0)
                    continue;
                const bool cold = !outlet && cold_inlet(box, i);
                const t_jrgba& connected = outlet ? c.outlet : cold ? c.cool : c.hot;
                if (i == hilited) {
                    const t_jrgba& outer = outlet ? c.outletHilite : cold ? c.coolHilite : c.hotHilite;
                    // Above zoom 1.5 the highlighted port keeps the normal 7-unit size; below, it
                    // grows to 11. The offsets keep one centre: x - 2 + 5.5 and x + 3.5 agree, as
                    // do y - 1.5 + 5.5 and y + 0.5 + 3.5.
                    if (small) {
                        port_shape(g, p.x, p.y + 0.5, 7, hilite, outlet, outer);
                        port_shape(g, p.x + 1, p.y + 1.5, 5, hilite, outlet, c.inside);
                    } else {
                        port_shape(g, p.x - 2, p.y - 1.5, 11, hilite, outlet, outer);
                        port_shape(g, p.x, p.y + 0.5, 7, hilite, outlet, c.inside);
                    }
                } else if (jbox_io_isconnected(b, i, outlet)) {
                    port_shape(g, p.x, p.y + 0.5, 7, hilite, outlet, connected);
                    port_shape(g, p.x + 1, p.y + 1.5, 5, hilite, outlet, c.inside);
                } else if (showIO) {
                    const t_jrgba& colour = b->b_drawiolocked || hilite ? c.unconnected : c.contrast;
                    port_shape(g, p.x, p.y + 0.5, 7, hilite, outlet, colour);
                }
            }
        }
    }

    // Reached only outside presentation. The 5-unit stroke is centred on the box edge, so 2.5
    // units fall outside the box, within the view's margin of 7.
    if (!locked && !isSelected() && object_attr_getlong(box, gensym("presentation")))
        stroke_rounded(g, 0, 0, w, h, params.d_cornersize, 5, c.presentation);
}

}  // namespace kiv::patcherview
