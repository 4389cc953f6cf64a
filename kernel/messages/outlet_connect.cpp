// Connections of outlets: the "dll" record class, the connection check, adding and removing
// connections under the scheduler lock, queries, change notification and monitors.
#include <cstddef>
#include <mutex>
#include <vector>

#include "data/dll.h"
#include "kiv/inlet.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "messages/inlet_internal.h"
#include "classes/method_call.h"
#include "messages/outlet_internal.h"
#include "objects/object_free_deferred.h"

namespace kiv::objects {

namespace {

// Holds an outlet's connections as a doubly linked list of "dll" records and changes it inside the
// critical region that outlet_connection_lock picks from the owner. outlet_add has outlet_docheck
// judge the receiver, then outlet_doadd link a record that already carries the receiver's method
// for the outlet's type. A removed record goes to dll_release, which parks it on the thread's
// pending chain while a send is running there; dll_release_pending empties the chain when the
// outermost send ends. Objects whose freeing has to wait travel on the same chain.
std::once_flag s_dll_once;
kivclass* s_dll_class = nullptr;

// The outlet's first connection to the receiver; null when none.
t_dll* connection_to(t_outlet* x, void* receiver)
{
    for (t_dll* c = x->connections; c; c = c->next) {
        if (c->receiver == receiver)
            return c;
    }
    return nullptr;
}

// The receiver's method for the selector by the exact lookup; null when none. A corrupt
// receiver gets the bug line and counts as having none.
method exact_method(void* receiver, symbol* s)
{
    if (object_isnogood(receiver)) {
        bug("egetfn (%s): corrupt object", s ? s->name : "");
        return nullptr;
    }
    method m = getfn_shared(static_cast<object*>(receiver), s);
    // A lookup may answer nullfn instead of null for a missing method; both come out as null here,
    // so callers need a single test.
    return m == as_method(&nullfn) ? nullptr : m;
}

// The class name shown for a receiver: its inlet's owner's for an inlet.
const char* receiver_class_name(void* receiver)
{
    if (is_inlet(receiver))
        return object_classname(static_cast<t_inlet*>(receiver)->owner)->name;
    return object_classname(receiver)->name;
}

// Calls the owner's "userconnect" method with the outlet, when it has one.
void tell_userconnect(object* owner, t_outlet* outlet)
{
    static symbol* s_userconnect = gensym("userconnect");
    if (!owner)
        return;
    if (object_isnogood(owner)) {
        bug("zgetfn (%s): corrupt object", s_userconnect->name);
        return;
    }
    if (method m = getfn_shared(owner, s_userconnect))
        call_method_1(m, owner, outlet);
}

}  // namespace

// Code that changes a connection list must take its region from here with the outlet's own owner,
// so that threads working on one outlet meet on the same lock.
t_critical outlet_connection_lock(object* owner)
{
    t_critical region = scheduler_get_timer_critical(scheduler_fromobject(owner));
    if (region == reinterpret_cast<t_critical>(-1))
        region = nullptr;  // the kernel's timer critical region
    return region;
}

// The callback sees the receivers in list order and sets placed[i] to the old index of the
// connection that shall stand at i: receivers A, B, C with placed 2, 0, 1 become C, A, B. It runs
// inside the region and must not call this function again on the same thread, since the vectors
// below are shared by all calls there.
void outlet_order_connections(void* p,
                              void (*order)(void* const* receivers, std::size_t n, std::size_t* placed,
                                            void* arg),
                              void* arg)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x || !order)
        return;
    t_critical region = outlet_connection_lock(x->owner);
    critical_enter(region);
    // Kept between calls, as an outlet with thousands of connections reorders once per new one.
    thread_local std::vector<t_dll*> records;
    thread_local std::vector<void*> receivers;
    thread_local std::vector<std::size_t> placed;
    thread_local std::vector<bool> seen;
    records.clear();
    for (t_dll* c = x->connections; c; c = c->next)
        records.push_back(c);
    const std::size_t n = records.size();
    receivers.resize(n);
    placed.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        receivers[i] = records[i]->receiver;
        // Starting from the identity means a callback that writes nothing leaves the order as it
        // was.
        placed[i] = i;
    }
    order(receivers.data(), n, placed.data(), arg);
    seen.assign(n, false);
    bool permutation = true;
    // Each old index must occur exactly once. For three records, placed 0, 0, 1 fails at the
    // second entry and the list stays untouched; relinking by it would lose the third record and
    // tie the first to itself.
    for (std::size_t i = 0; i < n && permutation; ++i) {
        permutation = placed[i] < n && !seen[placed[i]];
        if (permutation)
            seen[placed[i]] = true;
    }
    if (permutation && n > 0) {
        t_dll* prev = nullptr;
        // The links can be overwritten freely because records already holds each node. Every node
        // gets a null next until its successor arrives, which leaves the last one ending the list.
        for (std::size_t i = 0; i < n; ++i) {
            t_dll* c = records[placed[i]];
            c->previous = prev;
            c->next = nullptr;
            if (prev)
                prev->next = c;
            prev = c;
        }
        x->connections = records[placed[0]];
    }
    critical_exit(region);
}

kivclass* dll_class()
{
    // The lambda runs to its end only once, so if class_new fails the class stays null for good
    // and callers have to test for it.
    std::call_once(s_dll_once, [] {
        kivclass* c = class_new("dll", nullptr, as_method(&dll_free), sizeof(t_dll), nullptr, 0);
        if (!c)
            return;
        class_register(gensym("nobox"), c);
        s_dll_class = c;
    });
    return s_dll_class;
}

// Takes a record already out of its list. Parking uses pending_next rather than next, because a
// walk standing on the record still needs next to go on.
void dll_release(t_dll* record)
{
    outlet_thread_record& tr = t_outlet_thread;
    if (tr.depth > 0) {
        // A send on this thread may be walking the list that held it.
        record->pending_next = tr.pending;
        tr.pending = record;
        return;
    }
    freeobject(record);
}

void dll_release_pending(outlet_thread_record& tr)
{
    // The chain is newest first; the objects go oldest first, so a box freed before its
    // patcher still finds it.
    t_dll* objects = nullptr;
    // The chain is moved on before the record is freed, so whatever that free parks in turn is
    // picked up by a later pass.
    while (t_dll* r = tr.pending) {
        tr.pending = r->pending_next;
        if (r->flags & DLL_FLAG_DEFERRED_FREE) {
            // Pushing onto a second chain reverses the order: parked as A, B, C, the objects are
            // met as C, B, A and end up as A, B, C.
            r->pending_next = objects;
            objects = r;
            continue;
        }
        freeobject(r);
    }
    while (t_dll* r = objects) {
        objects = r->pending_next;
        void* x = r->receiver;
        freeobject(r);
        object_free_deferred_run(x);
    }
}

// Uses a record in no list as a carrier for the object, in its receiver field. The object is freed
// when the outermost send on this thread ends; on false nothing was queued and the caller still
// has it to deal with.
bool dll_defer_free(outlet_thread_record& tr, void* x)
{
    t_dll* r = dll_new(nullptr);
    if (!r)
        return false;
    r->receiver = x;
    r->flags = DLL_FLAG_REMOVED | DLL_FLAG_DEFERRED_FREE;
    r->pending_next = tr.pending;
    tr.pending = r;
    return true;
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

// Answers 0 when the connection may be made and 1 when it is refused, the reverse of
// outlet_canadd.
KIV_EXPORT t_atom_long outlet_docheck(void* p, void* receiver, t_atom_long report)
{
    static symbol* s_checkin = gensym("checkin");
    static symbol* s_anything = gensym("anything");
    static symbol* s_int = gensym("int");
    static symbol* s_float = gensym("float");
    static symbol* s_list = gensym("list");
    auto x = static_cast<t_outlet*>(p);
    if (!x || !receiver)
        return 1;
    if (connection_to(x, receiver)) {
        if (report)
            object_warn(static_cast<object*>(receiver), "outlet_add: already in table");
        return 1;
    }
    symbol* type = x->type;
    // An outlet without a type goes to any receiver, and the receiver's "checkin" is not asked.
    if (!type)
        return 0;
    // A receiver with "checkin" decides alone, 0 meaning it accepts; its other methods are not
    // looked at.
    if (method check = exact_method(receiver, s_checkin)) {
        if (!call_method_1(check, receiver, type))
            return 0;
        if (report) {
            object_error(x->owner, "can't connect (%s) to (%s)", object_classname(x->owner)->name,
                         receiver_class_name(receiver));
            post("(doesn't match \"%s\")", type->name);
        }
        return 1;
    }
    if (exact_method(receiver, type) || exact_method(receiver, s_anything))
        return 0;
    // Numbers and lists may cross over: a float outlet can feed a receiver that has only "int",
    // whereas a bang outlet needs "bang" or "anything".
    if ((type == s_list || type == s_float || type == s_int) &&
        (exact_method(receiver, s_int) || exact_method(receiver, s_float)))
        return 0;
    return 1;
}

KIV_EXPORT t_atom_long outlet_canadd(void* x, void* receiver)
{
    return outlet_docheck(x, receiver, 0) == 0 ? 1 : 0;
}

// Only links: it neither checks the receiver nor enters the region, so the caller does both first,
// as outlet_add does.
KIV_EXPORT t_atom_long outlet_doadd(void* p, void* receiver)
{
    auto x = static_cast<t_outlet*>(p);
    kivclass* c = dll_class();
    if (!x || !c)
        return 0;
    auto r = static_cast<t_dll*>(object_alloc(c));
    if (!r)
        return 0;
    r->receiver = receiver;
    // The method is looked up once, at connection time. With nullfn in place of a missing one, fn
    // is never null on a typed outlet.
    if (x->type) {
        if (object_isnogood(receiver)) {
            bug("egetfn (%s): corrupt object", x->type->name);
            r->fn = as_method(&nullfn);
        } else {
            method m = getfn_shared(static_cast<object*>(receiver), x->type);
            r->fn = m ? m : as_method(&nullfn);
        }
    }
    // The new connection becomes the head, so outlet_getorder gives 0 for it and one more than
    // before for the others.
    r->next = x->connections;
    if (r->next)
        r->next->previous = r;
    x->connections = r;
    // The inlet is handed the record once it is linked; outlet_rm passes null in its place to
    // report the end of the connection.
    if (is_inlet(receiver))
        inlet_notify(receiver, x, r);
    return 0;
}

KIV_EXPORT t_atom_long outlet_add(void* p, void* receiver)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return 1;
    t_critical region = outlet_connection_lock(x->owner);
    critical_enter(region);
    // Check and link share one stay in the region, so two threads adding the same receiver cannot
    // both find it absent.
    t_atom_long refused = outlet_docheck(x, receiver, 1);
    if (!refused)
        outlet_doadd(x, receiver);
    critical_exit(region);
    return refused;
}

KIV_EXPORT void outlet_rm(void* p, void* receiver)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return;
    t_critical region = outlet_connection_lock(x->owner);
    critical_enter(region);
    t_dll* r = x->connections;
    while (r && r->receiver != receiver)
        r = r->next;
    if (!r) {
        critical_exit(region);
        bug("outlet_rm: wasn't in table");
        return;
    }
    if (is_inlet(receiver))
        inlet_notify(receiver, x, nullptr);
    if (x->connections == r)
        x->connections = r->next;
    // Taken out of the list here; its own next stays, so a walk standing on it goes on.
    if (r->next)
        r->next->previous = r->previous;
    if (r->previous)
        r->previous->next = r->next;
    // The mark is for a walk that still reaches the record: it is one of kDllSlowFlags, which set
    // a connection apart from those that need just the call.
    r->flags |= DLL_FLAG_REMOVED;
    critical_exit(region);
    // By now the list no longer leads to the record, so its release can happen outside the region.
    dll_release(r);
}

// Matches the receiver itself or the owner of a receiving inlet, while outlet_getorder compares
// the receiver alone.
KIV_EXPORT t_atom_long outlet_connected(void* p, void* obj)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x || !obj)
        return 0;
    for (t_dll* c = x->connections; c; c = c->next) {
        if (c->receiver == obj)
            return 1;
        if (is_inlet(c->receiver) && static_cast<t_inlet*>(c->receiver)->owner == obj)
            return 1;
    }
    return 0;
}

KIV_EXPORT void* outlet_get(void* p)
{
    auto x = static_cast<t_outlet*>(p);
    return (x && x->connections) ? x->connections->receiver : nullptr;
}

KIV_EXPORT t_atom_long outlet_getorder(void* p, void* receiver)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return -1;
    t_atom_long n = 0;
    for (t_dll* c = x->connections; c; c = c->next, ++n) {
        if (c->receiver == receiver)
            return n;
    }
    return -1;
}

KIV_EXPORT t_atom_long outlet_hasmultipleconnections(void* p)
{
    auto x = static_cast<t_outlet*>(p);
    return (x && x->connections && x->connections->next) ? 1 : 0;
}

// Climbs from an outlet chained to an inlet to the outlets feeding that inlet, and on until it
// meets ones without a chain, whose owners are told. If the inlet is fed by A, which has no chain,
// and by B, whose own inlet is fed by C, the owners of A and C get "userconnect" and B's does not.
KIV_EXPORT void checkchain(void* p)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x || !is_inlet(x->chain))
        return;
    auto in = static_cast<t_inlet*>(x->chain);
    for (auto link = static_cast<t_inlet_link*>(in->connections); link; link = link->next) {
        t_outlet* source = link->outlet;
        if (!is_outlet(source))
            continue;
        if (source->chain)
            checkchain(source);
        else
            tell_userconnect(source->owner, source);
    }
}

KIV_EXPORT void outlet_notify(void* p)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return;
    if (x->chain)
        checkchain(x);
    else
        tell_userconnect(x->owner, x);
}

KIV_EXPORT void outlet_addmonitor(void* p, void* monitor, void* receiver, symbol* key, t_atom_ulong flags)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return;
    t_critical region = outlet_connection_lock(x->owner);
    critical_enter(region);
    if (t_dll* c = connection_to(x, receiver)) {
        // The flags are replaced whole. DLL_FLAG_REMOVED is not lost by this, as a record found in
        // the list does not carry it yet.
        c->flags = flags;
        object_obex_chuck(c, key);
        object_obex_storeflags(c, key, monitor, 1);
    }
    critical_exit(region);
}

KIV_EXPORT void outlet_removemonitor(void* p, void* receiver, symbol* key, t_atom_ulong flags)
{
    auto x = static_cast<t_outlet*>(p);
    if (!x)
        return;
    // Under the region a scheduler-thread send holds: no monitor call is running on return.
    t_critical region = outlet_connection_lock(x->owner);
    critical_enter(region);
    if (t_dll* c = connection_to(x, receiver)) {
        c->flags &= ~flags;
        object_obex_chuck(c, key);
    }
    critical_exit(region);
}

}  // extern "C"
