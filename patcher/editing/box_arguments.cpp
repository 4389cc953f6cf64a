// Box arguments of the editing messages.
#include <algorithm>

#include "box/jbox_internal.h"
#include "editing/editing_internal.h"
#include "kiv/atom.h"
#include "kiv/jnames.h"
#include "kiv/jpatcher_hooks.h"

namespace kiv::patcher {

// Turns the atoms of an editing message into boxes of one patcher, and asks an optional hook
// whether the debugger is holding execution.
t_jbox* editing_box(t_jpatcher* p, const atom* a)
{
    if (!p || !a)
        return nullptr;
    if (atom_gettype(a) == atomtype_symbol)
        return box_from_id(p, atom_getsym(a));
    if (atom_gettype(a) == atomtype_object)
        return box_in(p, jpatcher_objectformoniker(p, atom_getobj(a)));
    return nullptr;
}

std::vector<t_jbox*> editing_boxes(t_jpatcher* p, t_atom_long argc, atom* argv)
{
    std::vector<t_jbox*> out;
    // Keeps the order of first mention; a box named both by id and by object is listed once, so
    // callers act on it once.
    for (t_atom_long i = 0; argv && i < argc; ++i)
        if (t_jbox* b = editing_box(p, argv + i); b && std::find(out.begin(), out.end(), b) == out.end())
            out.push_back(b);
    return out;
}

bool debugger_holds()
{
    const t_jpatcher_hooks* h = jpatcher_hooks();
    return h->debugger_traceloop && h->debugger_traceloop();
}

}  // namespace kiv::patcher
