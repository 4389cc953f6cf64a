// The patcher's list of views: linking, finding and addressing them.
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "kiv/viewanswers.h"
#include "objects/object_live.h"
#include "views/views_internal.h"

namespace kiv::patcher {
namespace {

// Keeps a patcher's list of views and finds or addresses the views in it. Access by index goes
// through jpatcher_getnthview, which checks the range, while jpatcher_getview filters with fits
// and can climb to the parents. Linking and unlinking change the list and notify about it, and
// jpatcher_view and jpatcher_setprogress pass a message on to the views. A patcher whose list is
// null is treated as having no views.
bool has_frame(object* view)
{
    static symbol* s_frame = gensym("getframecomponent_nosearch");
    void* frame = nullptr;
    if (!zgetfn(view, s_frame))
        return false;
    object_method(view, s_frame, &frame);
    return frame != nullptr;
}

// Each flag adds a condition, so with flags 0 any view fits. The frame is asked for last, and only
// when visibility has not already ruled the view out.
bool fits(object* view, t_atom_long flags)
{
    static symbol* s_visible = gensym("visible");
    if ((flags & JPATCHER_GETVIEW_VISIBLE) && !object_attr_getlong(view, s_visible))
        return false;
    return !(flags & JPATCHER_GETVIEW_FRAME) || has_frame(view);
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

object* jpatcher_getnthview(t_jpatcher* p, t_atom_long index)
{
    if (!p || !p->views || index < 0 || index >= linklist_getsize(p->views))
        return nullptr;
    return static_cast<object*>(linklist_getindex(p->views, index));
}

object* jpatcher_getfirstview(t_jpatcher* p)
{
    return jpatcher_getnthview(p, 0);
}

object* jpatcher_getview(t_jpatcher* p, t_atom_long flags)
{
    // Bounded: a parent chain that loops ends.
    for (int depth = 0; p && depth < 4096; ++depth) {
        // The patcher's own views are tried before those of its parent, so the nearest match wins.
        // Without JPATCHER_GETVIEW_PARENT the search ends after this patcher.
        for (t_atom_long i = 0, n = p->views ? linklist_getsize(p->views) : 0; i < n; ++i) {
            auto view = static_cast<object*>(linklist_getindex(p->views, i));
            if (view && kiv::patcher::fits(view, flags))
                return view;
        }
        if (!(flags & JPATCHER_GETVIEW_PARENT))
            return nullptr;
        p = jpatcher_get_parentpatcher(p);
    }
    return nullptr;
}

t_atom_long jpatcher_canbevisible(t_jpatcher* p)
{
    if (!p)
        return 0;
    object* first = jpatcher_getfirstview(p);
    // Without a first view the answer is 1 only if there is a parent patcher. With one,
    // showrootpatcherontab gives 1 at once; otherwise a first view that is its own root view gives
    // 0.
    if (!first || p->showrootpatcherontab)
        return first || jpatcher_get_parentpatcher(p) ? 1 : 0;
    return patcherview_get_rootview(first) != first ? 1 : 0;
}

void jpatcher_linkview(t_jpatcher* p, object* view)
{
    if (!p || !p->views || !view)
        return;
    // Appended before the notification, so whoever receives it finds the view in the list.
    // Unlinking notifies before the removal, for the same reason.
    linklist_append(p->views, view);
    object_notify(p, gensym("linkview"), view);
}

void jpatcher_unlinkview(t_jpatcher* p, object* view)
{
    // A view may outlive its patcher: a freed patcher is not read.
    if (!p || !kiv::objects::live_object_usable(p) || p->freeing || !p->views || !view ||
        linklist_objptr2index(p->views, view) < 0)
        return;
    object_notify(p, gensym("unlinkview"), view);
    linklist_chuckobject(p->views, view);
}

t_kiv_err jpatcher_view(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv, atom* rv)
{
    if (!p)
        return -1;
    // Without arguments the message answers the number of views.
    if (argc <= 0 || !argv) {
        if (rv)
            atom_setlong(rv, p->views ? linklist_getsize(p->views) : 0);
        return 0;
    }
    object* only = nullptr;
    // A leading integer picks one view, counted from 0. For the arguments 1, foo, 5 the second
    // view gets foo with the single argument 5, and its result is returned.
    if (atom_gettype(argv) == atomtype_long) {
        only = jpatcher_getnthview(p, atom_getlong(argv));
        if (!only)
            return -1;
        ++argv;
        --argc;
    }
    if (argc < 1 || atom_gettype(argv) != atomtype_symbol)
        return -1;
    symbol* selector = atom_getsym(argv);
    if (only)
        return object_method_typed(only, selector, argc - 1, argv + 1, rv);
    // Sent to all views: their answers are dropped, rv is left as it was, and the result is 0
    // whatever they return.
    for (t_atom_long i = 0, n = p->views ? linklist_getsize(p->views) : 0; i < n; ++i)
        object_method_typed(linklist_getindex(p->views, i), selector, argc - 1, argv + 1, nullptr);
    return 0;
}

void jpatcher_setprogress(t_jpatcher* p, double value)
{
    atom a;
    atom_setfloat(&a, value);
    // A null p gives a count of 0, so the loop needs no separate check.
    for (t_atom_long i = 0, n = p && p->views ? linklist_getsize(p->views) : 0; i < n; ++i)
        object_method_typed(linklist_getindex(p->views, i), gensym("setprogress"), 1, &a, nullptr);
}

}
