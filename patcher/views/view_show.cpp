// Making and showing the patcher's views.
#include <atomic>

#include "classes/method_call.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jnotify.h"
#include "kiv/linklist.h"
#include "kiv/objectnew.h"
#include "kiv/qelem.h"
#include "kiv/sendhold.h"
#include "kiv/symbol.h"
#include "views/views_internal.h"

namespace kiv::patcher {
namespace {

// Makes views for a patcher and shows them. jpatcher_vis_imp does the main work: it makes a view
// if none owns a window, runs the waiting invokes, moves windows back onto the display if asked,
// and announces "vis". jpatcher_front and jpatcher_frontnocheck queue that same work for later,
// while jpatcher_ownervis shows a view on behalf of an owner without going through it. The flag
// here is shared by all patchers and atomic; this code stores and returns it but bases no decision
// on it.
std::atomic<t_atom_long> g_dont_show_subpatchers{0};

// argc must be 1 or 2, as av has two slots. With 1, extra is not read, so jpatcher_makeview can
// pass an atom holding a null owner.
object* new_view(t_jpatcher* p, t_atom_long argc, atom* extra)
{
    atom av[2];
    atom_setobj(av, p);
    if (argc > 1)
        av[1] = *extra;
    return static_cast<object*>(object_new_typed(gensym("nobox"), gensym("patcherview"), argc, av));
}

bool owns_window(object* view)
{
    static symbol* s_owns = gensym("viewownswindow");
    return view && object_attr_getlong(view, s_owns) != 0;
}

bool keep_on_display(object* view)
{
    static symbol* s_arvo = gensym("arvoowner");
    static symbol* s_inhibit = gensym("inhibitosboundsconstraints");
    auto owner = static_cast<object*>(object_attr_getobj(view, gensym("owner")));
    // A view owned by an arvoowner is moved back in any case, other views only while
    // inhibitosboundsconstraints is 0.
    return (owner && !object_isnogood(owner) && object_classname(owner) == s_arvo) ||
           object_attr_getlong(view, s_inhibit) == 0;
}

void run_pending_invokes(t_jpatcher* p)
{
    static symbol* s_invoke = gensym("invoke");
    t_linklist* pending = p->viewrequests;
    if (!pending)
        return;
    // Detached before anything is invoked: a request made meanwhile starts a new list, and a
    // nested call does not run these a second time.
    p->viewrequests = nullptr;
    for (t_atom_long i = 0, n = linklist_getsize(pending); i < n; ++i)
        if (void* o = linklist_getindex(pending, i))
            object_method(o, s_invoke);
    object_free(pending);
}

void vis_checked(t_jpatcher* p, symbol*, t_atom_long, atom*)
{
    jpatcher_vis_imp(p, 1);
}

void vis_unchecked(t_jpatcher* p, symbol*, t_atom_long, atom*)
{
    jpatcher_vis_imp(p, 0);
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

object* jpatcher_makeview(t_jpatcher* p, object* owner)
{
    atom a;
    atom_setobj(&a, owner);
    return p ? kiv::patcher::new_view(p, owner ? 2 : 1, &a) : nullptr;
}

// Always passes two arguments, the second a symbol where jpatcher_makeview passes the owner
// object.
object* jpatcher_getboxview(t_jpatcher* p)
{
    atom a;
    atom_setsym(&a, gensym(""));
    return p ? kiv::patcher::new_view(p, 2, &a) : nullptr;
}

object* jpatcher_vis_imp(t_jpatcher* p, t_atom_long check)
{
    using namespace kiv::patcher;
    static symbol* s_move = gensym("moveifoffdisplay");
    if (!p)
        return nullptr;
    // A window shown for the first time activates its view, and the patch's answer to that may
    // free the patcher (its box deleted by a script, say): the free waits for the showing.
    const kiv::SendsHeld held;
    // Only a view with a window of its own counts. A patcher whose views all sit in windows of
    // others still gets a new one.
    bool windowed = false;
    for (t_atom_long i = 0, n = p->views ? linklist_getsize(p->views) : 0; i < n && !windowed; ++i)
        windowed = owns_window(static_cast<object*>(linklist_getindex(p->views, i)));
    if (!windowed)
        jpatcher_makeview(p, nullptr);
    // Runs after the view is made, so the waiting objects are not invoked before there is a window
    // view to work with.
    run_pending_invokes(p);
    if (check) {
        for (t_atom_long i = 0, n = p->views ? linklist_getsize(p->views) : 0; i < n; ++i) {
            auto view = static_cast<object*>(linklist_getindex(p->views, i));
            if (view && keep_on_display(view) && zgetfn(view, s_move))
                object_method(view, s_move);
        }
    }
    jpatcher_patchernotify(p, gensym("vis"));
    if (auto add = jpatcher_hooks()->workspace_add)
        add(p);
    // The first view in the list, which need not be the one made above.
    return jpatcher_getfirstview(p);
}

object* jpatcher_vis(t_jpatcher* p)
{
    return jpatcher_vis_imp(p, 1);
}

void jpatcher_front(t_jpatcher* p)
{
    // Queued at low priority, so the call returns before anything is shown and cannot report a
    // view.
    if (p)
        defer_low(p, kiv::objects::as_method(&kiv::patcher::vis_checked), nullptr, 0, nullptr);
}

void jpatcher_frontnocheck(t_jpatcher* p)
{
    if (p)
        defer_low(p, kiv::objects::as_method(&kiv::patcher::vis_unchecked), nullptr, 0, nullptr);
}

void jpatcher_ownervis(t_jpatcher* p, object* owner)
{
    if (!p)
        return;
    // An existing first view is given the new owner; only a patcher without views gets a new one.
    // The view is then sent "vis" directly, so waiting invokes and the display check are not run
    // here.
    object* view = jpatcher_getfirstview(p);
    if (view)
        object_attr_setobj(view, gensym("owner"), owner);
    else
        view = jpatcher_makeview(p, owner);
    if (view && zgetfn(view, gensym("vis")))
        object_method(view, gensym("vis"));
}

void jpatcher_set_dontshowsubpatcher(t_atom_long flag)
{
    kiv::patcher::g_dont_show_subpatchers.store(flag);
}

t_atom_long jpatcher_get_dontshowsubpatcher(void)
{
    return kiv::patcher::g_dont_show_subpatchers.load();
}

}
