// Restacking a set of boxes and moving boxes into or out of the background.
#include "box/jbox_internal.h"
#include "editing/editing_internal.h"
#include "kiv/jaccess.h"
#include "kiv/jediting.h"
#include "kiv/jmarks.h"
#include "marks/marks_internal.h"

namespace kiv::patcher {
namespace {

// Marks the boxes, then acts on each marked box once, walking the list as it was from the
// back to the front (or the reverse), so the moved boxes keep their order among themselves.
template <class F>
t_kiv_err each_marked(t_jpatcher* p, t_atom_long argc, atom* argv, bool back_to_front, F&& act)
{
    if (!p || !p->boxes)
        return -1;
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, argc, argv);
    std::vector<void*> order = items_of(p->boxes);
    if (!back_to_front)
        std::reverse(order.begin(), order.end());
    for (void* o : order) {
        auto b = static_cast<t_jbox*>(o);
        if (!jbox_isbox(b) || !jpatcher_box_checktemp(p, b))
            continue;
        jpatcher_box_settemp(p, b, 0);
        act(b);
    }
    jpatcher_box_poptemp(p);
    return 0;
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

t_kiv_err jpatcher_bringtofront(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    return kiv::patcher::each_marked(p, argc, argv, true, [](t_jbox* b) { jbox_bringtofront(b); });
}

t_kiv_err jpatcher_bringforward(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    return kiv::patcher::each_marked(p, argc, argv, true, [](t_jbox* b) { jbox_bringforward(b); });
}

t_kiv_err jpatcher_sendtoback(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    return kiv::patcher::each_marked(p, argc, argv, false, [](t_jbox* b) { jbox_sendtoback(b); });
}

t_kiv_err jpatcher_sendbackward(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    return kiv::patcher::each_marked(p, argc, argv, false, [](t_jbox* b) { jbox_sendbackward(b); });
}

t_kiv_err jpatcher_includebg(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    return kiv::patcher::each_marked(p, argc, argv, false,
                                     [](t_jbox* b) { jbox_set_background(reinterpret_cast<object*>(b), 1); });
}

t_kiv_err jpatcher_excludebg(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    return kiv::patcher::each_marked(p, argc, argv, false,
                                     [](t_jbox* b) { jbox_set_background(reinterpret_cast<object*>(b), 0); });
}

}
