// The "inlet" class: making inlets and placing them in the owner's list (which also holds
// the owner's obex), deleting them, counting them, and their tables of incoming connections.
#include <mutex>

#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "messages/inlet_internal.h"
#include "classes/legacy_class.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"
#include "objects/object_live.h"
#include "messages/outlet_internal.h"

namespace kiv::objects {

namespace {

messlist* s_inlet_messlist = nullptr;
std::once_flag s_inlet_once;

// An inlet with target, selector and method filled in; not placed in any list.
t_inlet* make_inlet(void* owner, void* target, symbol* selector, symbol* method_name)
{
    kivclass* c = inlet_class();
    if (!c)
        return nullptr;
    auto x = static_cast<t_inlet*>(object_alloc(c));
    if (!x)
        return nullptr;
    x->target = target;
    x->selector = selector;
    // An inlet keeps nullfn when no method is named, or when the target is corrupt or lacks the
    // method; those last two cases post a message, yet the inlet is still returned.
    x->fn = as_method(&nullfn);
    if (method_name) {
        if (!target || object_isnogood(target)) {
            bug("getfn (%s): corrupt object", method_name->name);
        } else if (method m = getfn_shared(static_cast<object*>(target), method_name)) {
            x->fn = m;
        } else {
            object_error(static_cast<object*>(target), "doesn't understand \"%s\"", method_name->name);
        }
    }
    x->owner = owner;
    return x;
}

bool owner_has_list(void* owner)
{
    return owner && !object_isnogood(owner) && static_cast<object*>(owner)->inlets;
}

}  // namespace

kivclass* inlet_class()
{
    std::call_once(s_inlet_once, [] {
        c_setup(nullptr, nullptr, 0, nullptr);
        c_inlet();
        c_install(&s_inlet_messlist);
    });
    return s_inlet_messlist ? class_from_entry1(s_inlet_messlist + 1) : nullptr;
}

bool is_inlet(const void* p)
{
    // The live-object check stands first so that message_list is read only from a pointer known to
    // be a live object.
    if (!p || !live_object_contains(p) || object_isnogood(const_cast<void*>(p)))
        return false;
    kivclass* c = inlet_class();
    return c && class_from_entry1(static_cast<const object_tiny*>(p)->message_list) == c;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void c_inlet(void)
{
    c_new(gensym("inlet"), as_method(&inlet_free), sizeof(t_inlet), 1, 0);
    addmess(as_method(&inlet_bang), "bang", 0);
    addmess(as_method(&inlet_int), "int", atomtype_long, 0);
    addmess(as_method(&inlet_float), "float", atomtype_float, 0);
    addmess(as_method(&inlet_fixfix), "fixfix", atomtype_long, atomtype_long, 0);
    addmess(as_method(&inlet_list), "list", atomtype_gimme, 0);
    addmess(as_method(&inlet_anything), "anything", atomtype_gimme, 0);
    addmess(as_method(&inlet_checkin), "checkin", atomtype_cant, 0);
}

// Puts the new inlet at the front, so an owner that creates its inlets from last to first ends up
// with them in order: making 2 and then 1 gives the list 1, 2. With a null or corrupt owner the
// inlet is returned outside any list.
KIV_EXPORT void* c_inlet_new(void* owner, void* target, symbol* selector, symbol* method_name)
{
    t_inlet* x = make_inlet(owner, target, selector, method_name);
    if (!x)
        return nullptr;
    if (owner_has_list(owner)) {
        auto o = static_cast<object*>(owner);
        auto first = static_cast<t_inlet*>(o->inlets);
        // The obex belongs with the first entry, so it moves to the new inlet. The old holder's
        // pointer is cleared because inlet_free frees an obex it still holds.
        if (first->obex) {
            x->obex = first->obex;
            first->obex = nullptr;
        }
        if (is_obex_container(first))
            freeobject(first);  // unlinks itself
        // The head is read again from the owner, since freeing a container has just changed it and
        // first may no longer exist.
        x->next = o->inlets;
        o->inlets = x;
    } else if (owner && !object_isnogood(owner)) {
        static_cast<object*>(owner)->inlets = x;
    }
    return x;
}

KIV_EXPORT void* inlet_new(void* owner, const char* name)
{
    symbol* s = name ? gensym(name) : nullptr;
    return c_inlet_new(owner, owner, s, s);
}

KIV_EXPORT void* inlet4(void* owner, void* target, const char* selector, const char* method_name)
{
    return c_inlet_new(owner, target, selector ? gensym(selector) : nullptr,
                       method_name ? gensym(method_name) : nullptr);
}

namespace {

void* numbered_inlet(void* owner, short n, const char* selector, char prefix0, char prefix1)
{
    // The name has room for one digit, which sets the range: n = 3 for intin gives the method name
    // "in3", with "int" as selector.
    if (n < 1 || n > 9) {
        post("- external object error:");
        post("inlet %ld out of range", static_cast<long>(n));
        return nullptr;
    }
    const char name[4] = {prefix0, prefix1, static_cast<char>('0' + n), 0};
    return c_inlet_new(owner, owner, gensym(selector), gensym(name));
}

}  // namespace

KIV_EXPORT void* intin(void* owner, short n)
{
    return numbered_inlet(owner, n, "int", 'i', 'n');
}

KIV_EXPORT void* floatin(void* owner, short n)
{
    return numbered_inlet(owner, n, "float", 'f', 't');
}

// Adds at the end, so an existing first inlet keeps the obex; it moves to the new inlet only when
// a container heads the list.
KIV_EXPORT void* inlet_append(void* owner, void* target, symbol* selector, symbol* method_name)
{
    t_inlet* x = make_inlet(owner, target, selector, method_name);
    if (!x || !owner || object_isnogood(owner))
        return x;
    auto o = static_cast<object*>(owner);
    auto first = static_cast<t_inlet*>(o->inlets);
    if (first && is_obex_container(first)) {
        x->obex = first->obex;
        first->obex = nullptr;
        if (first->next) {
            error("%s: inlet obex_container should be only inlet, but is not", object_classname(owner)->name);
            first->next = nullptr;
        }
        freeobject(first);
        o->inlets = nullptr;
    }
    if (!o->inlets) {
        o->inlets = x;
        return x;
    }
    auto last = static_cast<t_inlet*>(o->inlets);
    while (last->next)
        last = static_cast<t_inlet*>(last->next);
    last->next = x;
    return x;
}

KIV_EXPORT void* inlet_insert_after(void* owner, void* target, symbol* selector, symbol* method_name,
                                    void* previous)
{
    // No previous inlet means the front of the list, where c_inlet_new also moves the obex. Below,
    // the new inlet never comes first, so the obex can stay put. There previous must be in the
    // owner's list, because inlet_free looks for the inlet in it.
    if (!previous)
        return c_inlet_new(owner, target, selector, method_name);
    t_inlet* x = make_inlet(owner, target, selector, method_name);
    if (!x)
        return nullptr;
    auto p = static_cast<t_inlet*>(previous);
    x->next = p->next;
    p->next = x;
    return x;
}

KIV_EXPORT void inlet_to(void* x, void* target)
{
    if (x)
        static_cast<t_inlet*>(x)->target = target;
}

KIV_EXPORT void inlet_chain(void* p)
{
    auto x = static_cast<t_inlet*>(p);
    if (!x)
        return;
    if (!is_outlet(x->target)) {
        bug("inlet_chain: target is not an outlet");
        return;
    }
    static_cast<t_outlet*>(x->target)->chain = x;
}

KIV_EXPORT void inlet_delete(void* p)
{
    auto x = static_cast<t_inlet*>(p);
    if (!x)
        return;
    if (void* owner = x->owner) {
        void* patcher = nullptr;
        void* box = nullptr;
        // Lines are dropped while the inlet is still whole and in its list. This needs both the
        // patcher and the box; an owner lacking either skips the step.
        if (object_obex_lookup(owner, gensym("#P"), &patcher) == 0 && patcher &&
            object_obex_lookup(owner, gensym("#B"), &box) == 0 && box)
            object_method(patcher, gensym("freelinesconnectedto"), box, nullptr, x);
        // inlet_free would destroy the obex with the inlet, so it is passed to the next entry. A
        // last remaining inlet gets a new container as its next, and unlinking x then makes that
        // container the head of the owner's list.
        if (x->obex) {
            if (!x->next)
                x->next = obex_container_new(owner);
            if (x->next) {
                static_cast<t_inlet*>(x->next)->obex = x->obex;
                x->obex = nullptr;
            }
        }
    }
    freeobject(x);
}

KIV_EXPORT void inlet_free(void* p)
{
    auto x = static_cast<t_inlet*>(p);
    // Each link is taken off the table before it is freed, so connections is not left pointing at
    // freed memory.
    while (auto link = static_cast<t_inlet_link*>(x->connections)) {
        x->connections = link->next;
        freeobject(link);
    }
    if (x->obex) {
        freeobject(x->obex);
        x->obex = nullptr;
    }
    auto owner = static_cast<object*>(x->owner);
    if (!owner || object_isnogood(owner))
        return;
    // Walking the address of each pointer lets the head and later entries be unlinked by the same
    // assignment: for A, B, C, removing B writes C into A's next.
    void** link = &owner->inlets;
    while (*link && *link != x)
        link = &static_cast<t_inlet*>(*link)->next;
    if (*link)
        *link = x->next;
    else
        bug("inlet: %s: didn't find it", object_classname(owner)->name);
}

KIV_EXPORT t_atom_long inlet_count(void* object_)
{
    auto o = static_cast<object*>(object_);
    if (!o || object_isnogood(o))
        return 0;
    auto in = static_cast<t_inlet*>(o->inlets);
    // A container only holds the obex and is no real inlet, so the count is 0 here, before the
    // leftmost inlet is considered.
    if (in && is_obex_container(in))
        return 0;
    kivclass* c = object_class(o);
    // The object itself counts as its leftmost inlet unless its class says otherwise, so two list
    // entries normally give 3.
    t_atom_long n = (c && c->no_leftmost_inlet) ? 0 : 1;
    for (; in; in = static_cast<t_inlet*>(in->next))
        ++n;
    return n;
}

KIV_EXPORT void* inlet_nth(void* object_, t_atom_long n)
{
    auto o = static_cast<object*>(object_);
    if (!o || n < 0)
        return nullptr;
    auto in = static_cast<t_inlet*>(o->inlets);
    if (in && is_obex_container(in))
        return nullptr;
    if (n == 0)
        return o;
    // Index 0 is the object and list entries start at 1: for n = 2 the loop steps once and stops
    // at the second entry. An index past the end yields null.
    while (in && --n > 0)
        in = static_cast<t_inlet*>(in->next);
    return in;
}

KIV_EXPORT void inlet_notify(void* p, void* outlet, void* connection)
{
    auto x = static_cast<t_inlet*>(p);
    if (!x)
        return;
    // A non-null connection adds an entry for the outlet, and a null one removes it.
    if (connection) {
        if (!is_outlet(outlet)) {
            error("inlet: can only be connected to outlets");
            return;
        }
        for (auto l = static_cast<t_inlet_link*>(x->connections); l; l = l->next) {
            if (l->outlet == outlet) {
                bug("inlet_notify: already in table");
                break;
            }
        }
        kivclass* c = dll_class();
        auto link = c ? static_cast<t_inlet_link*>(object_alloc(c)) : nullptr;
        if (!link)
            return;
        link->connection = static_cast<t_dll*>(connection);
        link->outlet = static_cast<t_outlet*>(outlet);
        link->next = static_cast<t_inlet_link*>(x->connections);
        if (link->next)
            link->next->previous = link;
        x->connections = link;
        return;
    }
    for (auto l = static_cast<t_inlet_link*>(x->connections); l; l = l->next) {
        if (l->outlet != outlet)
            continue;
        // The table's head is moved here because the link mends only its neighbours; it must
        // happen before the link is freed.
        if (x->connections == l)
            x->connections = l->next;
        freeobject(l);  // unlinks itself from its neighbours
        return;
    }
    bug("disconnect: not in inlet");
    post("inlet:");
    for (auto l = static_cast<t_inlet_link*>(x->connections); l; l = l->next) {
        post("%s", " ");
        post("%s", l->outlet ? object_classname(l->outlet)->name : gensym("")->name);
    }
}

}  // extern "C"
