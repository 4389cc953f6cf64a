// Moving and resizing a set of boxes.
#include <algorithm>

#include "box/jbox_internal.h"
#include "editing/editing_internal.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jediting.h"
#include "kiv/jpatchline.h"
#include "kiv/symbol.h"
#include "marks/marks_internal.h"

namespace kiv::patcher {
namespace {

bool known_kind(symbol* kind)
{
    return kind == gensym("patching_rect") || kind == gensym("presentation_rect");
}

// Adds (a, b) to the rectangle of each box: to its position, or with sizing to its size. A
// kind other than the two rectangles sets nothing. The last box's result.
t_kiv_err change_boxes(t_jpatcher* p, t_atom_long argc, atom* argv, bool sizing)
{
    if (!p || argc < 4 || !argv || atom_gettype(argv) != atomtype_symbol)
        return -1;
    symbol* kind = atom_getsym(argv);
    const double a = atom_getfloat(argv + 1);
    const double b = atom_getfloat(argv + 2);
    const std::vector<t_jbox*> boxes = editing_boxes(p, argc - 3, argv + 3);
    t_kiv_err result = -1;
    for (t_jbox* box : boxes) {
        if (!known_kind(kind)) {
            result = -1;
            continue;
        }
        t_rect r{};
        jbox_getrect(box, kind, &r);
        if (sizing) {
            r.width += a;
            r.height += b;
        } else {
            r.x += a;
            r.y += b;
        }
        result = jbox_set_rect_for_sym(reinterpret_cast<object*>(box), kind, &r);
    }
    if (sizing || kind != gensym("patching_rect"))
        return result;
    // A cord between two moved boxes keeps its shape.
    each_cord(p, [&](t_jpatchline* l) {
        const bool both = std::find(boxes.begin(), boxes.end(), l->box1) != boxes.end() &&
                          std::find(boxes.begin(), boxes.end(), l->box2) != boxes.end();
        if (both && l->midpoints)
            jpatchline_offsetmidpoints(l, a, b);
    });
    return result;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_kiv_err jpatcher_moveboxes(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    return kiv::patcher::change_boxes(p, argc, argv, false);
}

t_kiv_err jpatcher_sizeboxes(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    return kiv::patcher::change_boxes(p, argc, argv, true);
}

}
