// Where a box's ports are drawn: spread across the top (inlets) or bottom (outlets) edge.
#include <algorithm>

#include "box/jbox_internal.h"

namespace kiv::patcher {
namespace {

// Port parameters of a patcher with its defaults when there is none.
struct PortParams {
    double width = 7;      // target width
    double ratio = 0.85;   // scale ratio
    double inset = 6;
    // params_of never fills this in, so it stays 0 with a patcher too, and the lower limit built
    // from it below is 0.
    double corner = 0;
    double inlet_height = 8;
    double inlet_offset = 0;
    double outlet_height = 8;
    double outlet_offset = 0;
    // Not taken from the patcher either; callers that pass an extra pointer get 3.
    double extra = 3;
};

PortParams params_of(t_jpatcher* p)
{
    PortParams q;
    if (!p)
        return q;
    q.width = p->inlettargetwidth;
    q.ratio = p->inletscaleratio;
    q.inset = p->inletinset;
    q.inlet_height = p->inletheight;
    q.inlet_offset = p->inletoffset;
    q.outlet_height = p->outletheight;
    q.outlet_offset = p->outletoffset;
    return q;
}

}  // namespace
}  // namespace kiv::patcher

// The result is relative to the box's top left corner. With the defaults an inlet gets y = -4,
// half above the top edge, and an outlet of a box 20 high gets y = 16. A null box or rectangle, or
// an index out of range, gives -1 and leaves out untouched.
extern "C" t_kiv_err jbox_ioplacement(t_jbox* b, object*, t_atom_long i, t_rect* out, double* extra,
                                      t_atom_long isoutlet)
{
    using namespace kiv::patcher;
    if (!b || !out)
        return -1;
    const t_atom_long n = isoutlet ? jbox_numoutlets(b) : jbox_numinlets(b);
    if (i < 0 || i >= n)
        return -1;
    const PortParams q = params_of(patcher_of(b));
    const double W = b->b_patching_rect.width;
    const double H = b->b_patching_rect.height;
    if (isoutlet) {
        out->height = q.outlet_height;
        out->y = H - q.outlet_height / 2 - q.outlet_offset;
    } else {
        out->height = q.inlet_height;
        out->y = static_cast<float>(q.inlet_offset) - static_cast<float>(q.inlet_height) / 2.f;
    }
    if (extra)
        *extra = q.extra;
    // L is the centre of the port, at first that of the leftmost one: 3.5 + 6 = 9.5 with the
    // defaults.
    double L = q.width / 2 + q.inset;
    double width = q.width;
    if (n < 2) {
        if (q.width / 2 + L > W - 3) {
            const double d = W - 3 - L;
            if (d >= 3) {
                width = 2 * d;
            } else if (W - 9 > 1) {
                out->x = W - 9;
                out->width = 6;
                return 0;
            } else {
                // For boxes up to 10 wide everything scales: at W = 5 the port starts at 0.5 and
                // is 4 wide.
                out->x = 0.1 * W;
                out->width = std::min(0.8 * W, 6.0);
                return 0;
            }
        }
    } else {
        const double m = (W - 2 * L) * q.ratio / (static_cast<double>(n) - q.ratio);
        if (m > q.width) {
            width = q.width;
        } else if (m < 4) {
            width = 4;
            // Ports at the minimum width that still don't fit are packed edge to edge around the
            // middle. With W = 30 and five ports, L becomes (30 - 16) / 2 = 7 and the centres fall
            // at 7, 11, 15, 19 and 23.
            if (4.0 * static_cast<double>(n) > (W - 2 * L) + 4)
                L = std::max(0.3 * q.corner, (W - 4.0 * static_cast<double>(n - 1)) / 2);
        } else {
            width = m;
        }
        if (i > 0)
            L = L + (W - 2 * L) * static_cast<double>(i) / static_cast<double>(n - 1);
    }
    double x = L - width / 2;
    if (x < 0) {
        x = 0;
    } else if (i == 0 && x > q.inset) {
        x = q.inset;
        width = q.width;
    }
    out->x = x;
    out->width = width;
    return 0;
}
