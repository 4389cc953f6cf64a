// Which segment of a cord crosses a rectangle, and moving one inner segment.
#include <juce_graphics/juce_graphics.h>

#include "cords/cord_state.h"
#include "kiv/atom.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jpatchline_gui.h"

namespace kiv::patcherview {
namespace {

// Finds which segment of a cord a rectangle touches, and shifts one inner segment by an offset.
// Both entry points number segments alike: with m midpoints, segment 0 runs from the start to the
// first midpoint, segment i joins midpoints i - 1 and i, and segment m runs to the end. The hit
// test treats a cord with midpoints as straight pieces and one without as its drawn path. The move
// writes straight into the midpoints and then notifies.
juce::Line<float> line_of(double x1, double y1, double x2, double y2)
{
    return {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2)};
}

}  // namespace
}  // namespace kiv::patcherview

extern "C" {

t_atom_long jpatchline_lineintersectsrect(t_pt a, t_pt b, t_rect r)
{
    using kiv::patcherview::line_of;
    const double left = r.x, top = r.y, right = r.x + r.width, bottom = r.y + r.height;
    // Two ends beyond the same side cannot reach the rectangle; a slanted line passing a corner
    // survives this and is settled by the side tests.
    if ((a.x < left && b.x < left) || (a.y < top && b.y < top) || (a.x > right && b.x > right) ||
        (a.y > bottom && b.y > bottom))
        return 0;
    const juce::Line<float> segment = line_of(a.x, a.y, b.x, b.y);
    const juce::Line<float> sides[4] = {line_of(left, top, right, top), line_of(right, top, right, bottom),
                                        line_of(left, bottom, right, bottom), line_of(left, top, left, bottom)};
    juce::Point<float> crossing;
    for (const auto& side : sides)
        if (segment.intersects(side, crossing))
            return 1;
    return 0;
}

t_kiv_err jpatchline_hittest(t_jpatchline* x, symbol*, t_atom_long ac, atom* av, atom* rv)
{
    using namespace kiv::patcherview;
    if (!x || ac < 4 || !av)
        return -1;
    t_jpath* path = jpatchline_getpath(x);
    if (!path)
        return -1;
    const t_rect r{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    t_pt* mid = nullptr;
    const t_atom_long m = cord_midpoints(x, &mid);
    t_atom_long result = -1;
    // Without midpoints the cord may be a curve, so the path itself is tested instead of the
    // straight line between its ends.
    if (m == 0) {
        const double l = r.x, t = r.y, rr = r.x + r.width, b = r.y + r.height;
        const double sides[4][4] = {{l, t, rr, t}, {rr, t, rr, b}, {l, b, rr, b}, {l, t, l, b}};
        for (const auto& s : sides)
            if (jgraphics_path_intersectsline(path, s[0], s[1], s[2], s[3])) {
                result = 0;
                break;
            }
    } else {
        t_pt start{};
        const bool hasStart = jpatchline_getstartpoint(x, &start.x, &start.y) == 0;
        if (hasStart && jpatchline_lineintersectsrect(start, mid[0], r))
            result = 0;
        for (t_atom_long i = 1; result < 0 && i < m; ++i)
            if (jpatchline_lineintersectsrect(mid[i - 1], mid[i], r))
                result = i;
        t_pt end{};
        if (result < 0 && x->box2 && jpatchline_getendpoint(x, &end.x, &end.y) == 0 &&
            jpatchline_lineintersectsrect(mid[m - 1], end, r))
            result = m;
    }
    // A miss still returns 0 and reports -1 here; an error return leaves rv untouched.
    if (rv)
        atom_setlong(rv, result);
    return 0;
}

t_kiv_err jpatchline_movesegment(t_jpatchline* x, symbol*, t_atom_long ac, atom* av, atom*)
{
    using namespace kiv::patcherview;
    if (!x || ac < 3 || !av)
        return -1;
    t_pt* mid = nullptr;
    const t_atom_long m = cord_midpoints(x, &mid);
    const t_atom_long i = atom_getlong(av);
    // Both ends of the moved segment must be midpoints: with m = 3 only segments 1 and 2 qualify.
    if (i < 1 || i > m - 1)
        return -1;
    double dx = atom_getfloat(av + 1), dy = atom_getfloat(av + 2);
    const bool freeMove = ac > 3 && atom_getlong(av + 3) != 0;
    t_pt& a = mid[i - 1];
    t_pt& b = mid[i];
    if (!freeMove) {
        // A vertical segment slides only sideways and a horizontal one only up or down; slanted
        // ones move both ways.
        if (a.x == b.x)
            dy = 0;
        else if (a.y == b.y)
            dx = 0;
    }
    a.x += dx, a.y += dy, b.x += dx, b.y += dy;
    jpatchline_notifychanged(x);
    return 0;
}

}
