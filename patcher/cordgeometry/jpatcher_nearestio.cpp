// The inlet or outlet nearest to a point among candidate boxes, as the editor asks while a
// cord end is dragged.
#include "box/jbox_internal.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jpatchline.h"

namespace kiv::patcher {
namespace {

// Farther than 100,000 units is never chosen.
constexpr double kFarthest = 10000000000.0;

// Finds the port closest to a point. jpatcher_nearestconnectableio goes through the candidate
// boxes and offers their usable outlets and inlets to this struct, which keeps the smallest
// distance so far and writes the caller's outputs at each improvement. jpatcher_nearestinlet and
// jpatcher_nearestoutlet are the same search with one kind of port and no reference box.
struct Search {
    double px;
    double py;
    double best = kFarthest;
    t_jbox** outbox;
    t_atom_long* outindex;
    t_atom_long* outkind;

    void consider(t_jbox* b, const t_rect& box, t_atom_long n, t_atom_long isoutlet)
    {
        t_rect port{};
        if (jbox_ioplacement(b, nullptr, n, &port, nullptr, isoutlet) != 0)
            return;
        // The port's rectangle is relative to its box, and the distance is taken to its centre:
        // box at 100, port at 10 and 8 wide gives 114, so a point at 110 has dx 4.
        const double dx = box.x + port.x + port.width / 2 - px;
        const double dy = box.y + port.y + port.height / 2 - py;
        const double d = dx * dx + dy * dy;
        // Distances stay squared, as kFarthest is. On a tie the earlier port wins, so the order of
        // the boxes matters, and outlets come before inlets within a box.
        if (d >= best)
            return;
        best = d;
        if (outbox)
            *outbox = b;
        if (outindex)
            *outindex = n;
        // 1 stands for an inlet and 0 for an outlet, the reverse of isoutlet.
        if (outkind)
            *outkind = isoutlet ? 0 : 1;
    }
};

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_kiv_err jpatcher_nearestconnectableio(t_jpatcher* p, object* view, t_jbox* ref, t_atom_long refindex,
                                        t_atom_long outlets, t_atom_long inlets, double px, double py,
                                        t_atom_long count, atom* boxes, t_jbox** outbox, t_atom_long* outindex,
                                        t_atom_long* outkind)
{
    using namespace kiv::patcher;
    if (!p || !boxes)
        return -1;
    if (outbox)
        *outbox = nullptr;
    if (outindex)
        *outindex = -1;
    Search search{px, py, kFarthest, outbox, outindex, outkind};
    for (t_atom_long i = 0; i < count; ++i) {
        void* o = atom_gettype(boxes + i) == atomtype_object ? atom_getobj(boxes + i) : nullptr;
        // The reference box is left out, so a cord is never offered an end on its own box.
        if (!o || o == ref || !jbox_isbox(o))
            continue;
        auto b = static_cast<t_jbox*>(o);
        t_rect shown{};
        if (jbox_get_rect_for_view(reinterpret_cast<object*>(b), view, &shown) != 0)
            continue;
        // Outlet j of b is tried against inlet refindex of the reference box; with no reference
        // box, every port qualifies.
        if (outlets)
            for (t_atom_long j = 0, n = jbox_numoutlets(b); j < n; ++j)
                if (!ref || jbox_outletcanconnecttoinlet(ref, b, j, refindex))
                    search.consider(b, shown, j, 1);
        // Here refindex counts as an outlet of the reference box, and j is an inlet of b.
        if (inlets)
            for (t_atom_long j = 0, n = jbox_numinlets(b); j < n; ++j)
                if (!ref || jbox_outletcanconnecttoinlet(b, ref, refindex, j))
                    search.consider(b, shown, j, 0);
    }
    // Finding nothing is also 0; outindex then still holds -1 and outbox null.
    return 0;
}

t_kiv_err jpatcher_nearestinlet(t_jpatcher* p, object* view, t_atom_long count, atom* boxes, t_jbox** outbox,
                                t_atom_long* outindex, double px, double py)
{
    return jpatcher_nearestconnectableio(p, view, nullptr, 0, 0, 1, px, py, count, boxes, outbox, outindex, nullptr);
}

t_kiv_err jpatcher_nearestoutlet(t_jpatcher* p, object* view, t_atom_long count, atom* boxes, t_jbox** outbox,
                                 t_atom_long* outindex, double px, double py)
{
    return jpatcher_nearestconnectableio(p, view, nullptr, 0, 1, 0, px, py, count, boxes, outbox, outindex, nullptr);
}

}
