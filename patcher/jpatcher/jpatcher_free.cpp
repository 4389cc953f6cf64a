// Freeing a patcher, in a fixed order: freebang first, cords before boxes, boxes from the
// front of the list, then everything the patcher owns.
#include <atomic>

#include "box/box_id_index.h"
#include "jpatcher/jpatcher_internal.h"
#include "kiv/atom.h"
#include "kiv/collective.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"
#include "objects/object_live.h"

namespace kiv::patcher {
namespace {

void free_object(object*& o)
{
    if (o)
        object_free(o);
    o = nullptr;
}

template <class T>
void free_member(T*& member)
{
    if (member)
        object_free(member);
    member = nullptr;
}

// Frees every entry from the front of the list, then the list. The entry being freed is
// known to be out of the list already, so its own unlinking need not search for it.
void free_entries(t_jpatcher* x, t_linklist*& list)
{
    if (!list)
        return;
    while (linklist_getsize(list) > 0) {
        void* entry = linklist_getindex(list, 0);
        linklist_chuckindex(list, 0);
        x->takenout = entry;
        object_free(entry);
        x->takenout = nullptr;
    }
    free_member(list);
}

// Tells each view "patchernotify" "free" at once; a view frees itself and leaves the list, one
// that stays is dropped from it.
void announce_free_to_views(t_jpatcher* x)
{
    static symbol* s_patchernotify = gensym("patchernotify");
    atom av[2];
    atom_setsym(av, gensym("free"));
    atom_setobj(av + 1, x);
    while (x->views && linklist_getsize(x->views) > 0) {
        auto view = static_cast<object*>(linklist_getindex(x->views, 0));
        if (view && zgetfn(view, s_patchernotify))
            object_method_typed(view, s_patchernotify, 2, av, nullptr);
        if (x->views && linklist_getsize(x->views) > 0 && linklist_getindex(x->views, 0) == view)
            linklist_chuckindex(x->views, 0);
    }
}

bool enclosing_patcher_freed(t_jpatcher* x)
{
    for (t_jpatcher* up = jpatcher_get_parentpatcher(x); up && up != x; up = jpatcher_get_parentpatcher(up))
        if (up->freed)
            return true;
    return false;
}

void freebang_tree(t_jpatcher* x, int depth)
{
    static symbol* s_freebang = gensym("freebang");
    if (depth > 256 || !x->boxes)
        return;
    each_subpatcher(x, [depth](t_jpatcher* sub) { freebang_tree(sub, depth + 1); });
    for (t_atom_long i = 0, n = linklist_getsize(x->boxes); i < n; ++i) {
        object* inner = kivcore_jbox_get_object(static_cast<object*>(linklist_getindex(x->boxes, i)));
        if (inner && zgetfn(inner, s_freebang))
            object_method(inner, s_freebang);
    }
}

}  // namespace
}  // namespace kiv::patcher

extern "C" {

void jpatcher_freebang(t_jpatcher* x)
{
    if (x && !kiv::patcher::enclosing_patcher_freed(x))
        kiv::patcher::freebang_tree(x, 0);
}

void jpatcher_free(t_jpatcher* x)
{
    using namespace kiv::patcher;
    const t_jpatcher_hooks* h = jpatcher_hooks();
    const bool made = x->boxes != nullptr;  // false when registration failed
    // Both frees waited for one send's end and the box's ran first: the box is gone already.
    if (x->box && !kiv::objects::live_object_usable(x->box))
        x->box = nullptr;
    if (h->workspace_remove)
        h->workspace_remove(x);
    jpatcher_freebang(x);
    if (h->loadbang_deleteobject)
        h->loadbang_deleteobject(x);
    x->freed = 1;
    // Freed other than through the box that holds it: the box names it no more, and a box that
    // shows it ("patchergone") lets its views of it go before the patcher's own views go.
    if (x->box && kiv::objects::live_object_usable(x->box)) {
        auto* holder = reinterpret_cast<t_jbox*>(x->box);
        if (holder->b_firstin == reinterpret_cast<object*>(x)) {
            holder->b_firstin = nullptr;
            static symbol* const s_patchergone = gensym("patchergone");
            if (zgetfn(x->box, s_patchergone))
                object_method(x->box, s_patchergone, x);
        }
    }
    if (x->assoc && !object_isnogood(x->assoc))
        object_method(x->assoc, gensym("pclose"), x);
    // The tab entry is an object that takes itself off its host's list.
    if (void* entry = x->tabrecord) {
        x->tabrecord = nullptr;
        object_free(entry);
    }
    notify(x, "free");
    announce_free_to_views(x);
    free_object(x->filewatcher);
    if (h->defaults_detach)
        h->defaults_detach(x);
    void* defaults = nullptr;
    if (object_obex_lookup(x, gensym("defaults"), &defaults) == 0 && defaults)
        object_detach_byptr(x, defaults);
    free_member(x->views);
    x->freeing = 1;
    free_entries(x, x->lines);
    free_entries(x, x->boxes);
    free_member(x->varnames);
    delete x->boxids;
    x->boxids = nullptr;
    free_member(x->namechanges);
    x->freeing = 0;
    free_object(x->controller);
    if (x->collective)
        xpcoll_dereference(reinterpret_cast<t_xpcoll*>(x->collective));
    x->collective = nullptr;
    free_member(x->boxlisteners);
    if (x->signalchain)
        object_method(x->signalchain, gensym("derefpatcher"), x);
    free_member(x->redrawtask);
    free_member(x->mixerownertask);
    void* bound = x;
    std::atomic_ref<void*>(gensym("#P")->binding).compare_exchange_strong(bound, nullptr, std::memory_order_acq_rel);
    if (x->legacyfont)
        sysmem_freeptr(x->legacyfont);
    x->legacyfont = nullptr;
    remove_globalpatchername(x);
    remove_patcherid(x);
    forget_creationparent(x);
    free_member(x->viewrequests);
    free_entries(x, x->obtrusive);
    free_member(x->newobjlog);
    free_member(x->tabs);
    if (x->project) {
        object_detach_byptr(x, x->project);
        if (x->projectembedded)
            object_free(x->project);
        x->project = nullptr;
    }
    free_member(x->dependencies);
    free_member(x->dependencycache);
    free_member(x->snippetinfo);
    if (made)
        count_instance(-1);
    free_member(x->toolbarinclusions);
    free_member(x->toolbarexclusions);
    if (h->free_snapshotlist)
        h->free_snapshotlist(x);
}

}
