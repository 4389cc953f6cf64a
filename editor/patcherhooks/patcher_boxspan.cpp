// The span of a set of boxes and of the cords among them.
#include <algorithm>

#include "kiv/atom.h"
#include "kiv/symbol.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jmarks.h"
#include "kiv/jpatcher_editor.h"
#include "kiv/jtree.h"
#include "kiv/sysmem.h"

namespace {

// Computes one rectangle that encloses a set of boxes and the cords connecting them.
// jpatcher_boxspan takes the caller's atoms, or fetches the patcher's boxes when the count is
// zero, and feeds the rectangle of each box not hidden in the view into an Extent; add_cords then
// widens the same Extent by the cord bounds. Extent keeps corners instead of sizes and starts
// inverted, so the first add replaces every corner, and width and height are derived only at the
// end.
struct Extent {
    double x0 = 1e10, y0 = 1e10, x1 = -1e10, y1 = -1e10;
    bool empty = true;

    // Boxes {10, 20, 30, 40} and {0, 50, 20, 20} leave the corners at 0, 20 and 40, 70, which the
    // caller turns into {0, 20, 40, 50}.
    void add(const t_rect& r)
    {
        x0 = std::min(x0, r.x);
        y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.width);
        y1 = std::max(y1, r.y + r.height);
        empty = false;
    }
};

void add_cords(t_jpatcher* x, object* view, t_atom_long count, atom* boxes, Extent& e)
{
    if (view && patcherview_get_presentation(view))
        return;
    // Without a view nothing counts as locked, so hidden cords are measured too.
    const bool locked = view && patcherview_get_locked(view);
    t_atom_long lc = 0;
    atom* lv = nullptr;
    if (jpatcher_getfullyconnectedlines(x, count, boxes, &lc, &lv) != 0)
        return;
    for (t_atom_long i = 0; i < lc; ++i) {
        auto* line = static_cast<object*>(atom_getobj(lv + i));
        if (!line || (locked && jpatchline_get_hidden(line)))
            continue;
        t_rect r{};
        object_method(line, gensym("getbounds"), &r);
        e.add(r);
    }
    if (lv)
        sysmem_freeptr(lv);
}

}  // namespace

extern "C" t_kiv_err jpatcher_boxspan(t_jpatcher* x, object* view, t_atom_long count, atom* boxes, t_rect* out)
{
    if (!x || !out)
        return -1;
    // Stays null when the caller supplied the boxes, so only an array fetched here is freed at the
    // end.
    atom* fetched = nullptr;
    if (count == 0) {
        if (const t_kiv_err err = jpatcher_getboxes(x, &count, &fetched); err != 0)
            return err;
        if (count == 0) {
            *out = {0, 0, 0, 0};
            if (fetched)
                sysmem_freeptr(fetched);
            return 0;
        }
        boxes = fetched;
    }
    Extent e;
    for (t_atom_long i = 0; i < count && boxes; ++i) {
        t_jbox* b = jpatcher_boxfromatom(x, boxes + i);
        if (!b || (view && jbox_hiddenforview(b, view)))
            continue;
        t_rect r{};
        if (jbox_get_rect_for_view(reinterpret_cast<object*>(b), view, &r) == 0)
            e.add(r);
    }
    // Left inverted, the start corners would come out as a width and height of -2e10.
    if (e.empty)
        e.x0 = e.y0 = e.x1 = e.y1 = 0;
    add_cords(x, view, count, boxes, e);
    *out = {e.x0, e.y0, e.x1 - e.x0, e.y1 - e.y0};
    if (fetched)
        sysmem_freeptr(fetched);
    return 0;
}
