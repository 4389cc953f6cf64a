// Which part of a box lies under a canvas point: an inlet or outlet zone, the content, or the
// frame of an editable box.
#include <atomic>
#include <cmath>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jhittest.h"
#include "kiv/jpatcherview.h"
#include "kiv/jstacking.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace {

// The default for every hit test; the option key inverts it for a single call.
std::atomic<bool> s_prioritizepatchlines{false};

constexpr t_atom_long kOptionKey = 8;

// The defaults describe a call without a view: unlocked, patching mode, zoom 1.
struct ViewState {
    bool presentation = false;
    bool locked = false;
    bool autolock = false;
    double zoom = 1.0;
};

ViewState view_state(object* view)
{
    ViewState s;
    if (!view)
        return s;
    s.presentation = patcherview_get_presentation(view) != 0;
    // Unlocked interaction counts as locked, so ports and frames cannot be hit in that state
    // either.
    s.locked = object_attr_getlong(view, gensym("unlockedinteraction")) != 0 || patcherview_get_locked(view) != 0;
    s.autolock = object_attr_getlong(view, gensym("autolockunselected")) != 0;
    s.zoom = patcherview_get_zoomfactor(view);
    return s;
}

bool has_method(object* o, const char* name)
{
    return o && zgetfn(o, gensym(name)) != nullptr;
}

// Under autolock a box is interactive unless it ignores clicks, refuses autolock, or has no
// mouse-down handler at all.
bool passive_box(object* box, bool autolock)
{
    if (jbox_get_ignoreclick(box))
        return true;
    if (!autolock)
        return false;
    // The box's own method decides when it has one, and the mouse-down check below is then
    // skipped; a nonnull answer makes the box passive.
    if (has_method(box, "noautolockunselected"))
        return object_method(box, gensym("noautolockunselected")) != nullptr;
    return !has_method(box, "mousedown") && !has_method(box, "mt_mousedown");
}

// Left and top edges inside, right and bottom outside.
bool contains(const t_rect& r, double x, double y)
{
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// Inside the rectangle (0, 0, w, h) with corners rounded by the radius.
bool inside_rounded(double x, double y, double w, double h, double radius)
{
    if (!contains(t_rect{0, 0, w, h}, x, y))
        return false;
    // The radius is cut to half the shorter side so that opposite corners cannot overlap: a 100 by
    // 20 box with radius 15 uses 10.
    const double r = std::min(radius, std::min(w, h) / 2);
    if (r <= 0)
        return true;
    // Finds the nearest centre to measure from. Away from the corners at least one of dx and dy is
    // 0 and the other at most r, so the test passes. With r = 10, the point (1, 1) measures from
    // (10, 10): 81 + 81 is more than 100, so it is outside.
    const double cx = x < r ? r : (x > w - r ? w - r : x);
    const double cy = y < r ? r : (y > h - r ? h - r : y);
    const double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

// The port whose grown placement holds the point, or -1. With cord priority the zone of an
// inlet stops at the top edge and that of an outlet one unit below the bottom edge.
t_atom_long port_under(t_jbox* b, object* view, bool outlets, double zw, double zh, bool priority, double height,
                       double x, double y)
{
    const t_atom_long n = outlets ? jbox_numoutlets(b) : jbox_numinlets(b);
    for (t_atom_long i = 0; i < n; ++i) {
        t_rect r{};
        // A port without a placement in this view is skipped, but the others keep their index.
        if (jbox_ioplacement(b, view, i, &r, nullptr, outlets ? 1 : 0) != 0)
            continue;
        // Half of the extra size goes to each side, which keeps the zone centred on the port.
        // Where grown zones overlap, the lowest index wins.
        r.x -= zw / 2, r.width += zw;
        r.y -= zh / 2, r.height += zh;
        // Cuts off the part above the box: y = -1.5 with height 6 becomes y = 0 with height 4.5,
        // and the lower edge stays at 4.5.
        if (priority && !outlets && r.y < 0) {
            r.height += r.y;
            r.y = 0;
        }
        // For a box 22 high, a zone starting at 18.5 gets height 4.5 and so ends at 23.
        if (priority && outlets && r.y + r.height > height)
            r.height = height + 1 - r.y;
        if (contains(r, x, y))
            return i;
    }
    return -1;
}

}  // namespace

extern "C" {

void jbox_hittest_setprioritizepatchlines(t_atom_long on)
{
    s_prioritizepatchlines = on != 0;
}

t_atom_long jbox_hittest_getprioritizepatchlines(void)
{
    return s_prioritizepatchlines ? 1 : 0;
}

void jbox_hittest(t_jbox* b, object* view, t_atom_long modifiers, t_hittestresult* result, t_atom_long* index,
                  double x, double y)
{
    t_hittestresult code = HitTestNone;
    auto answer = [&](t_hittestresult c) {
        code = c;
        if (result)
            *result = code;
    };
    // Gives the caller a defined result on every path, a null box included. The index is left
    // alone unless a port or a contained view is tested.
    answer(HitTestNone);
    if (!b)
        return;
    object* box = reinterpret_cast<object*>(b);
    const ViewState vs = view_state(view);
    const bool passive = passive_box(box, vs.autolock);
    // Unequal means exactly one holds: the option key turns priority on when the setting is off,
    // and off when it is on.
    const bool priority = s_prioritizepatchlines != ((modifiers & kOptionKey) != 0);

    double zw = 4, zh = 3;
    // Zoomed in, ports are larger on screen and need less extra room: at zoom 2 the zone grows by
    // 3 by 2 units instead of 4 by 3.
    if (vs.zoom > 1.25)
        zw = 4 - (vs.zoom - 1), zh = 3 - (vs.zoom - 1);

    t_rect r{};
    if (view)
        jbox_get_rect_for_view(box, view, &r);
    else
        object_attr_getdouble_array(box, gensym("patching_rect"), 4, &r.x);
    // From here the point is relative to the box's top left corner, as the port, corner and
    // contained view tests expect.
    x -= r.x, y -= r.y;
    const double w = r.width, h = r.height;

    t_jboxdrawparams params{};
    jbox_getdrawparams(b, view, &params);
    double inletBand = static_cast<double>(params.d_inletheight) + params.d_inletvoffset;
    double outletBand = static_cast<double>(params.d_outletheight) + params.d_outletvoffset;
    const bool selected = view && jbox_is_selected_in_view(box, view);
    // An unselected interactive box keeps its whole inside for its content; only ports reached at
    // or beyond its top and bottom edges still answer.
    if (view && vs.autolock && !passive && !selected)
        inletBand = outletBand = 0;

    if (!vs.locked && !vs.presentation) {
        // There is no lower limit, so inlet zones reaching above the box are found too. A point in
        // this band that misses every inlet goes on to the body tests, not to the outlets.
        if (y <= inletBand) {
            const t_atom_long n = port_under(b, view, false, zw, zh, priority, h, x, y);
            if (n >= 0) {
                answer(HitTestInlet);
                if (index)
                    *index = n;
                return;
            }
        } else if (y >= h - outletBand && jbox_numoutlets(b) > 0) {
            const t_atom_long n = port_under(b, view, true, zw, zh, priority, h, x, y);
            if (n >= 0) {
                answer(HitTestOutlet);
                if (index)
                    *index = n;
                return;
            }
        }
    }

    if (x >= 0 && x < w && y >= 0 && y < h) {
        // The contained view is asked first, so a hit on one of its boxes passes through with that
        // box's index. Empty space or a box ignoring clicks counts as this box's frame, which
        // keeps it selectable.
        if (!vs.locked && vs.autolock && jbox_get_jboxview(b)) {
            t_jbox* inner = nullptr;
            t_hittestresult c = HitTestNone;
            jboxview_hittest(b, view, &c, &inner, index, x, y);
            if (c == HitTestNone || (inner && jbox_get_ignoreclick(reinterpret_cast<object*>(inner))))
                c = HitTestFrame;
            answer(c);
            return;
        }
        if (vs.locked && has_method(box, "hittest")) {
            // The method gets copies because it receives the coordinates by address. Its answer is
            // final, so rounded corners are not checked for such a box.
            double bx = x, by = y;
            const bool hit = object_method(box, gensym("hittest"), view, &bx, &by) != nullptr;
            answer(hit ? HitTestContent : HitTestNone);
            return;
        }
        // A cut-off corner is a miss even for a selected box, and jpatcher_hittest can then try
        // the box beneath.
        if (!inside_rounded(x, y, w, h, params.d_cornersize)) {
            answer(HitTestNone);
            return;
        }
        if (vs.locked)
            answer(HitTestContent);
        else
            answer(vs.autolock && !passive ? HitTestContent : HitTestFrame);
        return;
    }

    // Just outside the box, a margin still counts as frame. A selected box 100 wide without
    // autolock answers from x = -3 up to, but not including, 103.
    if (!vs.locked && (selected || vs.autolock)) {
        const double m = vs.autolock ? 6 : 3;
        if (contains(t_rect{-m, -m, w + 2 * m, h + 2 * m}, x, y))
            answer(HitTestFrame);
    }
}

t_atom_long jbox_is_selected_in_view(object* box, object* view)
{
    // Other kinds of view have no box selection to ask about and count as not selected.
    if (!box || !view || object_classname(view) != gensym("patcherview"))
        return 0;
    return patcherview_isboxselected(view, box);
}

}  // extern "C"
