// Delivering announcements to views: cord and patcher announcements, redraw and refresh,
// transactions and the views' own changes.
#include <vector>

#include "box/jbox_internal.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/linklist.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "notify/notify_internal.h"
#include "objects/object_live.h"

namespace kiv::patcher {
namespace {

void call_view(object* view, symbol* selector, t_atom_long argc, atom* argv)
{
    if (view && zgetfn(view, selector))
        object_method_typed(view, selector, argc, argv, nullptr);
}

// Queued on the object announced: freeing it drops the announcement, so an object made later
// at the same address never receives it.
void defer_announcement(void* about, method fn, symbol* s)
{
    atom av[2];
    atom_setsym(av, s);
    atom_setobj(av + 1, about);
    defer(about, fn, s, 2, av);
}

void cord_announcement_later(t_jpatchline* l, symbol* s, t_atom_long argc, atom* argv)
{
    jpatcher_dolinenotify(l->patcher, s, argc, argv);
}

void redraw_now(t_jpatcher* p, symbol*, t_atom_long, atom*)
{
    jpatcher_doredraw(p);
}

void refresh_now(t_jpatcher* p, symbol*, t_atom_long, atom*)
{
    jpatcher_dorefresh(p);
}

void transaction(t_jpatcher* p, object* client, symbol* s)
{
    if (client) {
        notify_client(client, p, s, nullptr);
        return;
    }
    for (t_atom_long i = 0, n = p && p->views ? linklist_getsize(p->views) : 0; i < n; ++i)
        notify_client(linklist_getindex(p->views, i), p, s, nullptr);
}

}  // namespace

void announce_now(t_jpatcher* p, const char* what)
{
    atom av[2];
    atom_setsym(av, gensym(what));
    atom_setobj(av + 1, p);
    jpatcher_dopatchernotify(p, nullptr, 2, av);
}

// A view told may free itself, another view or the patcher: the views are taken first, each is
// told while it is still in the list, and nothing more once the patcher is gone.
void tell_every_view(t_jpatcher* p, symbol* selector, t_atom_long argc, atom* argv)
{
    if (!p || !p->views)
        return;
    std::vector<object*> views;
    for (t_atom_long i = 0, n = linklist_getsize(p->views); i < n; ++i)
        views.push_back(static_cast<object*>(linklist_getindex(p->views, i)));
    for (object* view : views) {
        if (!kiv::objects::live_object_usable(p) || !p->views)
            return;
        if (linklist_objptr2index(p->views, view) >= 0)
            call_view(view, selector, argc, argv);
    }
}

void notify_client(void* client, t_jpatcher* p, symbol* message, void* data)
{
    static symbol* s_notify = gensym("notify");
    if (client && zgetfn(static_cast<object*>(client), s_notify))
        object_method(client, s_notify, nullptr, message, p, data);
}

}  // namespace kiv::patcher

extern "C" {

void jpatcher_linenotify(t_jpatcher* p, t_jpatchline* l, symbol* s)
{
    static symbol* s_free = gensym("free");
    if (!p || !l || !s || l->patcher != p)
        return;
    if (s == s_free) {
        // The cord goes right after this: nothing may hold it in a queue.
        atom av[2];
        atom_setsym(av, s);
        atom_setobj(av + 1, l);
        jpatcher_dolinenotify(p, s, 2, av);
        return;
    }
    kiv::patcher::defer_announcement(l, kiv::objects::as_method(&kiv::patcher::cord_announcement_later), s);
}

void jpatcher_dolinenotify(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    static symbol* s_linenotify = gensym("linenotify");
    if (!p || argc < 2 || !argv)
        return;
    // A cord freed while its announcement waited in the queue is not announced.
    auto l = static_cast<t_jpatchline*>(atom_getobj(argv + 1));
    if (!kiv::objects::live_object_usable(l) || l->patcher != p)
        return;
    kiv::patcher::tell_every_view(p, s_linenotify, argc, argv);
}

void jpatcher_patchernotify(t_jpatcher* p, symbol* name)
{
    if (p && name)
        kiv::patcher::defer_announcement(p, kiv::objects::as_method(&jpatcher_dopatchernotify), name);
}

void jpatcher_dopatchernotify(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    static symbol* s_patchernotify = gensym("patchernotify");
    kiv::patcher::tell_every_view(p, s_patchernotify, argc, argv);
}

void jpatcher_redraw(t_jpatcher* p)
{
    if (p)
        defer(p, kiv::objects::as_method(&kiv::patcher::redraw_now), nullptr, 0, nullptr);
}

void jpatcher_refresh(t_jpatcher* p)
{
    if (p)
        defer_low(p, kiv::objects::as_method(&kiv::patcher::refresh_now), nullptr, 0, nullptr);
}

void jpatcher_doredraw(t_jpatcher* p)
{
    kiv::patcher::announce_now(p, "redraw");
}

void jpatcher_dorefresh(t_jpatcher* p)
{
    kiv::patcher::announce_now(p, "refresh");
}

void jpatcher_viewnotify(t_jpatcher* p, object* view, symbol* s)
{
    static symbol* s_locked = gensym("locked");
    if (!p || !view || s != s_locked || (kiv_target_flags_get() & KIV_TARGET_RUNTIME) || !p->views)
        return;
    bool all = true;
    for (t_atom_long i = 0, n = linklist_getsize(p->views); i < n && all; ++i)
        all = object_attr_getlong(linklist_getindex(p->views, i), s_locked) != 0;
    p->locked = all ? -1 : 0;
}

void jpatcher_notifybegintransaction(t_jpatcher* p, object* client)
{
    kiv::patcher::transaction(p, client, gensym("begintransaction"));
}

void jpatcher_notifyendtransaction(t_jpatcher* p, object* client)
{
    kiv::patcher::transaction(p, client, gensym("endtransaction"));
}

}
