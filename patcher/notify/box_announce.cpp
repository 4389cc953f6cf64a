// Box announcements: the patcher's own upkeep on the way (new-object log, scripting names,
// cords) and "boxnotify" to the views.
#include "box/jbox_internal.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/eventcontext.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "marks/marks_internal.h"
#include "notify/notify_internal.h"
#include "objects/object_live.h"

namespace kiv::patcher {
namespace {

struct Names {
    symbol* free = gensym("free");
    symbol* varname_set = gensym("varname_set");
    symbol* varname_unset = gensym("varname_unset");
    symbol* patching_rect = gensym("patching_rect");
    symbol* boxnotify = gensym("boxnotify");
    symbol* notifier = gensym("##varname_notifier##");
};

const Names& names()
{
    static const Names n;
    return n;
}

// Bits of the patcher's loading check, made once while it is under construction.
enum : char { kLoadChecked = 1, kInsideLoad = 2 };

void tell_notifier(symbol* what, symbol* name)
{
    auto notifier = static_cast<object*>(names().notifier->binding);
    if (notifier && kiv::objects::live_object_usable(notifier))
        object_notify(notifier, what, name);
}

void varname_set_later(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    // Names given before the patcher's loadbang are made known by the loadbang pass itself.
    if (!p || argc < 1 || p->loadbang_serial == 0)
        return;
    symbol* name = atom_getsym(argv);
    object_notify(p, names().varname_set, name);
    tell_notifier(names().varname_set, name);
}

void varname_unset_later(t_jpatcher*, symbol*, t_atom_long argc, atom* argv)
{
    if (argc >= 1)
        tell_notifier(names().varname_unset, atom_getsym(argv));
}

void queue_name(t_jpatcher* p, method fn, symbol* name)
{
    atom a;
    atom_setsym(&a, name);
    defer_low(p, fn, nullptr, 1, &a);
}

bool inside_load(t_jpatcher* p)
{
    if (!p->constructing)
        return false;
    if (!(p->varnameloadcheck & kLoadChecked)) {
        t_eventcontext* c = eventcontext_get();
        p->varnameloadcheck = kLoadChecked | (c && c->kind == EVENTCONTEXT_KIND_LOADING ? kInsideLoad : 0);
    }
    return p->varnameloadcheck & kInsideLoad;
}

void keep_names(t_jpatcher* p, symbol* s, t_jbox* b)
{
    symbol* name = b->b_name;
    if (!name || !name->name[0] || !p->varnames)
        return;
    if (s == names().varname_set) {
        hashtab_storeflags(p->varnames, name, b, HASHTAB_FLAG_REFERENCE);
        if (!p->freeing && !inside_load(p))
            queue_name(p, kiv::objects::as_method(&varname_set_later), name);
        return;
    }
    void* held = nullptr;
    if ((s != names().varname_unset && s != names().free) || hashtab_lookup(p->varnames, name, &held) != 0 ||
        held != b)
        return;
    object_notify(p, names().varname_unset, name);
    hashtab_chuckkey(p->varnames, name);
    if (!p->freeing)
        queue_name(p, kiv::objects::as_method(&varname_unset_later), name);
}

// A queued box announcement waits on the box itself: freeing the box drops it, so a box made
// later at the same address never receives it.
void box_announcement_later(t_jbox* b, symbol* s, t_atom_long argc, atom* argv)
{
    jpatcher_doboxnotify(patcher_of(b), s, argc, argv);
}

void free_cords_of_box(t_jpatcher* p, t_jbox* b)
{
    each_cord(p, [b](t_jpatchline* l) {
        if (l->box1 == b || l->box2 == b)
            object_free(l);
    });
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

void jpatcher_boxnotify(t_jpatcher* p, t_jbox* b, symbol* s)
{
    if (!p || !b || !s || kiv::patcher::patcher_of(b) != p)
        return;
    atom av[2];
    atom_setsym(av, s);
    atom_setobj(av + 1, b);
    // The box is freed right after "free": that one cannot wait in a queue.
    if (s == kiv::patcher::names().free)
        jpatcher_doboxnotify(p, s, 2, av);
    else
        defer(b, kiv::objects::as_method(&kiv::patcher::box_announcement_later), s, 2, av);
}

void jpatcher_doboxnotify(t_jpatcher* p, symbol*, t_atom_long argc, atom* argv)
{
    using namespace kiv::patcher;
    if (!p || argc < 2 || !argv)
        return;
    symbol* s = atom_getsym(argv);
    auto b = static_cast<t_jbox*>(atom_getobj(argv + 1));
    // A box freed while its announcement waited in the queue is not announced.
    if (!kiv::objects::live_object_contains(b) || box_in(p, b) != b)
        return;
    if (s == names().free && p->newobjlog)
        linklist_chuckobject(p->newobjlog, b);
    keep_names(p, s, b);
    tell_every_view(p, names().boxnotify, 2, argv);
    if (!p->lines || linklist_getsize(p->lines) == 0)
        return;
    if (s == names().free && !p->freeing)
        free_cords_of_box(p, b);
    else if (s == names().patching_rect) {
        if (p->bulkupdate)
            jpatcher_box_settemp(p, b, 1);
        else
            update_cords_of(p, b);
    }
}

void jbox_boxnotifyredrawifspooled(t_jbox* b)
{
    if (!b || !b->b_redrawlevel)
        return;
    const bool contents = b->b_redrawlevel & 1;
    b->b_redrawlevel = 0;
    jpatcher_boxnotify(kiv::patcher::patcher_of(b), b, gensym(contents ? "redrawcontents" : "redraw"));
}

void jpatcher_redrawpendingnow(t_jpatcher* p)
{
    kiv::patcher::each_box(p, [](t_jbox* b) { jbox_boxnotifyredrawifspooled(b); });
}

}
