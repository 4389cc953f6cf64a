// The "outlet" class: making outlets, their place in the owner's list, freeing them, and
// the queries on outlet lists.
#include <mutex>

#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/legacy_class.h"
#include "classes/method_call.h"
#include "objects/object_live.h"
#include "messages/outlet_internal.h"

namespace kiv::objects {

namespace {

// Creates outlets and keeps them on a singly linked list that starts at the owner's outlets field;
// counting, indexing and ordinals are walks along that list. The constructors share make_outlet
// and differ in where they link the result: at the head, at the tail or behind a given outlet.
// Freeing goes the other way, dropping the connections first, then the place in the list, then the
// cached message. The class is set up once, on the first call of outlet_class, which make_outlet
// and is_outlet both go through.
messlist* s_outlet_messlist = nullptr;
std::once_flag s_outlet_once;

t_outlet* head_of(void* owner)
{
    return static_cast<t_outlet*>(static_cast<object*>(owner)->outlets);
}

// A new outlet of the type, owned by `owner`, not yet linked anywhere.
t_outlet* make_outlet(void* owner, symbol* type)
{
    kivclass* c = outlet_class();
    if (!c)
        return nullptr;
    auto x = static_cast<t_outlet*>(object_alloc(c));
    if (!x)
        return nullptr;
    x->owner = static_cast<object*>(owner);
    x->type = type;
    return x;
}

}  // namespace

kivclass* outlet_class()
{
    // The three calls must run in this order, with c_outlet filling in the class between setup and
    // install. Concurrent first callers wait here, so none of them sees the class half made.
    std::call_once(s_outlet_once, [] {
        c_setup(nullptr, nullptr, 0, nullptr);
        c_outlet();
        c_install(&s_outlet_messlist);
    });
    return s_outlet_messlist ? class_from_entry1(s_outlet_messlist + 1) : nullptr;
}

bool is_outlet(const void* p)
{
    // The liveness tests come before message_list is read below, so a stale or foreign pointer is
    // answered with false rather than followed.
    if (!p || !live_object_contains(const_cast<void*>(p)) || object_isnogood(const_cast<void*>(p)))
        return false;
    kivclass* c = outlet_class();
    return c && class_from_entry1(static_cast<const object_tiny*>(p)->message_list) == c;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void c_outlet(void)
{
    c_new(gensym("outlet"), as_method(&outlet_free), sizeof(t_outlet), 1, 0);
    addmess(as_method(&outlet_bang), "bang", 0);
    addmess(as_method(&outlet_int), "int", atomtype_long, 0);
    addmess(as_method(&outlet_float), "float", atomtype_float, 0);
    addmess(as_method(&outlet_list), "list", atomtype_gimme, 0);
    addmess(as_method(&outlet_anything), "anything", atomtype_gimme, 0);
}

KIV_EXPORT void* c_outlet_new(void* owner, symbol* type)
{
    t_outlet* x = make_outlet(owner, type);
    // With a null owner the outlet is still made and returned, but stands in no list. Linking at
    // the head reverses the order of creation: making A, B and C gives C, B, A, so
    // outlet_nth(owner, 0) is C.
    if (x && owner) {
        x->next = head_of(owner);
        static_cast<object*>(owner)->outlets = x;
    }
    return x;
}

KIV_EXPORT void* outlet_new(void* owner, const char* type)
{
    return c_outlet_new(owner, type ? gensym(type) : nullptr);
}

KIV_EXPORT void* bangout(void* owner)
{
    return c_outlet_new(owner, gensym("bang"));
}

KIV_EXPORT void* intout(void* owner)
{
    return c_outlet_new(owner, gensym("int"));
}

KIV_EXPORT void* floatout(void* owner)
{
    return c_outlet_new(owner, gensym("float"));
}

KIV_EXPORT void* listout(void* owner)
{
    return c_outlet_new(owner, gensym("list"));
}

// Unlike c_outlet_new this keeps the order of creation, at the cost of a walk to the tail for each
// outlet.
KIV_EXPORT void* outlet_append(void* owner, symbol*, symbol* type)
{
    t_outlet* x = make_outlet(owner, type);
    if (x && owner) {
        auto o = static_cast<object*>(owner);
        if (!o->outlets) {
            o->outlets = x;
        } else {
            t_outlet* last = head_of(owner);
            while (last->next)
                last = last->next;
            last->next = x;
        }
    }
    return x;
}

// The previous outlet must belong to the same owner: the new one is linked behind it without a
// look at the owner's list, yet outlet_free searches that list for it.
KIV_EXPORT void* outlet_insert_after(void* owner, symbol* ignored, symbol* type, void* previous)
{
    if (!previous)
        return c_outlet_new(owner, type);
    (void)ignored;
    t_outlet* x = make_outlet(owner, type);
    if (x) {
        auto p = static_cast<t_outlet*>(previous);
        x->next = p->next;
        p->next = x;
    }
    return x;
}

KIV_EXPORT void outlet_free(void* p)
{
    auto x = static_cast<t_outlet*>(p);
    // outlet_rm takes out the first record with the given receiver, which is the head here, so
    // each turn shortens the list.
    while (x->connections)
        outlet_rm(x, x->connections->receiver);
    if (object* owner = x->owner) {
        // Walking the address of each link lets the head be unlinked like any other outlet.
        auto link = reinterpret_cast<t_outlet**>(&owner->outlets);
        while (*link && *link != x)
            link = &(*link)->next;
        if (*link)
            *link = x->next;
        else
            bug("outlet: %s: didn't find it", object_classname(owner)->name);
    }
    // This comes after the connections are gone, because outlet_cache makes no new record for an
    // outlet without connections.
    outlet_cache_free(x);
}

KIV_EXPORT void outlet_delete(void* p)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return;
    if (object* owner = x->owner) {
        void* patcher = nullptr;
        void* box = nullptr;
        // A lookup answers 0 on success. The patcher is told while the outlet is still whole and
        // in its owner's list, hence before freeobject.
        if (object_obex_lookup(owner, gensym("#P"), &patcher) == 0 && patcher &&
            object_obex_lookup(owner, gensym("#B"), &box) == 0 && box)
            object_method(patcher, gensym("freelinesconnectedto"), box, nullptr, x);
    }
    freeobject(x);
}

KIV_EXPORT t_atom_long outlet_count(void* owner)
{
    if (!owner)
        return 0;
    t_atom_long n = 0;
    for (t_outlet* o = head_of(owner); o; o = o->next)
        ++n;
    return n;
}

KIV_EXPORT void* outlet_nth(void* owner, t_atom_long n)
{
    if (!owner || n < 0)
        return nullptr;
    t_outlet* o = head_of(owner);
    while (o && n-- > 0)
        o = o->next;
    return o;
}

KIV_EXPORT t_atom_long outlet_ordinal(void* p)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x || !x->owner)
        return 0;
    t_atom_long n = 0;
    // An outlet missing from its owner's list yields the length of the list, one past the last
    // valid index.
    for (t_outlet* o = head_of(x->owner); o; o = o->next, ++n) {
        if (o == x)
            break;
    }
    return n;
}

KIV_EXPORT void outlet_enable(void* p, t_atom_long on)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return;
    if (on)
        x->flags &= static_cast<t_uint8>(~OUTLET_FLAG_DISABLED);
    else
        x->flags |= OUTLET_FLAG_DISABLED;
}

}  // extern "C"
