// Kernel-internal parts of the object registry: the record types, the locks, the client sets
// and the operations that are not in the plug-in interface.
//
// Locking. `_reg_object_mutex` (recursive) serialises every change: registration,
// unregistration, attaching, detaching, subscriptions and registration counts. Readers that
// take no registry lock (lookups by name, object_notify) are protected by the guard locks: a
// small array of read-write locks chosen by address. A reader holds the guard of the name (a
// lookup) or of the server (a notification) in read mode just while it reads the records; a
// change to what those readers can reach (a namespace entry, a server's registration record or
// its clients) is made, under the registry mutex, with that guard held in write mode. Records
// are freed only after they are out of reach, and no callback ever runs under a guard.
#pragma once

#include <cstddef>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "kiv/hashtab.h"
#include "kiv/registry.h"
#include "objects/obex_internal.h"
#include "registry/registry_container_notify.h"

namespace kiv::objects {

// One attached client and its info record (stable while it is attached: a client detaches
// from every server before its obex goes). Null info: the client can hold no obex.
struct client_rec {
    void* client;
    obex_info* info;
};

// The clients of one registration, in the order they were attached (a removal moves the
// last client into the gap). Changed under the registry mutex and the server's guard.
class client_set {
public:
    bool contains(void* client) const { return index_.count(client) != 0; }
    // False when the client is already there.
    bool add(const client_rec& rec);
    // False when the client was not there.
    bool remove(void* client);
    const std::vector<client_rec>& all() const { return order_; }
    std::size_t size() const { return order_.size(); }

private:
    std::vector<client_rec> order_;
    std::unordered_map<void*, std::size_t> index_;
};

}  // namespace kiv::objects

// The registration record (class "reg_object", tiny).
struct reg_object {
    object_tiny ob;
    symbol* name;
    void* object;
    // Registration count: registrations of the object under this name.
    t_atom_long count;
    // Null until the first client attaches.
    kiv::objects::client_set* clients;
    t_atom_long client_count;
};

// The pointer map's record (class "reg_object_pmap", tiny).
struct reg_object_pmap {
    object_tiny ob;
    void* object;
    symbol* name;
    symbol* name_space;
};

// The subscriptions to one name (class "reg_object_subscription_entry", tiny).
struct reg_object_subscription_entry {
    object_tiny ob;
    symbol* name_space;
    symbol* name;
    // Client to reg_object_subscriber (13 slots, owned).
    t_hashtab* subscribers;
};

// One subscriber (class "reg_object_subscriber", tiny).
struct reg_object_subscriber {
    object_tiny ob;
    symbol* name_space;
    symbol* name;
    // Class filter: null or the empty symbol takes any class.
    symbol* classname;
    void* client;
};

// What object_obex_notify_fn delivers to one client.
struct reg_notify_record {
    symbol* message;
    symbol* name;
    void* sender;
    void* data;
};

extern "C" {
// The registration record under the name (or an "obj:" reference), or null. Read its fields
// under the registry mutex.
reg_object* object_findregistered_regob(symbol* name_space, symbol* s);
// 1 when the text is "u" followed by exactly nine decimal digits, else 0.
t_atom_long symbol_is_unique(symbol* s);
// Drops one registration reference without unregistering (count kept at least 1); 0.
t_kiv_err object_decrement_registered(void* x);
// "obj:<namespace>:<name>" of a registered object, or null.
symbol* reg_object_singlesymbyptr(void* x);
// The namespace's table, made when missing; null for a null or empty namespace.
t_hashtab* reg_object_namespace_fromsym(symbol* name_space);
// Records a server in the client's info record (making the client's obex); -1 without one.
t_kiv_err object_attach_addserver(void* client, void* server);
// Removes a server from the client's info record; -1 when the client has no info record.
t_kiv_err object_detach_removeserver(void* client, void* server);
// Calls the client's notify method with the record's name, message, sender and data.
t_atom_long object_obex_notify_fn(void* client, reg_notify_record* r);
// Sets bit 0x2, or clears it together with the registration record; existing obex only.
t_kiv_err object_obex_registered_set(void* x, t_atom_long flag);
// Writes the registered namespace and name into the info record; existing obex only.
t_kiv_err object_obex_regname_set(void* x, symbol* name_space, symbol* s);
// The subscriptions to a name: looked up only, made when missing, deleted (0 or -1).
reg_object_subscription_entry* object_regob_subscription_entry_lookup(symbol* name_space, symbol* s);
reg_object_subscription_entry* object_regob_subscription_entry_get(symbol* name_space, symbol* s);
t_kiv_err object_regob_subscription_entry_delete(symbol* name_space, symbol* s);
// Attaches the subscriber's client when the registered object passes its class filter.
void reg_object_subscriber_attach(reg_object_subscriber* sub, reg_object* reg);
}

namespace kiv::objects {

// `_reg_object_mutex`, made on first use.
void registry_lock();
void registry_unlock();

// Whether this thread holds the registry mutex once (not also in a caller).
bool registry_held_once();

// Marks an object as being freed on this thread for the scope's life, from the drop of its
// last reference until its registration is gone.
class freeing_here {
public:
    explicit freeing_here(void* x);
    ~freeing_here();
    freeing_here(const freeing_here&) = delete;
    freeing_here& operator=(const freeing_here&) = delete;
    static bool contains(void* x);

private:
    void* x_;
};

class registry_locked {
public:
    registry_locked() { registry_lock(); }
    ~registry_locked() { registry_unlock(); }
    registry_locked(const registry_locked&) = delete;
    registry_locked& operator=(const registry_locked&) = delete;
};

// The guard lock of an address (a name symbol or a server).
std::shared_mutex& registry_guard(const void* p);

// Write mode on the guards of one or two addresses (taken once when they share a lock).
class guards_written {
public:
    explicit guards_written(const void* a, const void* b = nullptr);
    ~guards_written();
    guards_written(const guards_written&) = delete;
    guards_written& operator=(const guards_written&) = delete;

private:
    std::shared_mutex* first_;
    std::shared_mutex* second_;
};

// The tables and record classes, made on first use (null members when they could not be).
struct registry_tables {
    t_hashtab* namespaces;   // namespace symbol to namespace table
    t_hashtab* pointermap;   // object (as key) to reg_object_pmap
    t_hashtab* subscriptions;  // made on the first subscription
    kivclass* reg_class;
    kivclass* pmap_class;
    kivclass* entry_class;
    kivclass* subscriber_class;
};
registry_tables& registry();

// Symbols the registry uses.
struct registry_symbols {
    symbol* empty;
    symbol* nobox;
    symbol* box;
    symbol* vexlin;
    symbol* dictionary;
    symbol* free;
    symbol* newcopy;
    symbol* subscribe_attach;
    symbol* subscribe_detach;
};
const registry_symbols& reg_syms();

// The namespace's table; made (under the registry mutex) when missing and asked to.
t_hashtab* namespace_table(symbol* name_space, bool make);
// The registration stored under the name in a namespace table, or null. Its fields may be read
// only under the registry mutex or the name's guard.
reg_object* table_registration(t_hashtab* table, symbol* name);
// The name a lookup searches: the name itself, or the inner name of an "obj:" reference into
// the namespace; null for a null or empty name or a reference into another namespace (posted).
symbol* resolve_lookup_name(symbol* name_space, symbol* s);

// g_kiv_debug, read atomically.
bool registry_debug();

// A new record of a registry class (zeroed), or null.
void* registry_record_new(kivclass* c);

// The registry's fields of an info record, accessed atomically (lock-free readers).
inline symbol* info_reg_namespace(obex_info* i)
{
    return std::atomic_ref<symbol*>(i->reg_namespace).load(std::memory_order_acquire);
}
inline symbol* info_reg_name(obex_info* i)
{
    return std::atomic_ref<symbol*>(i->reg_name).load(std::memory_order_acquire);
}
inline reg_object* info_reg_record(obex_info* i)
{
    return static_cast<reg_object*>(std::atomic_ref<void*>(i->reg_record).load(std::memory_order_acquire));
}
inline void info_set_reg_record(obex_info* i, reg_object* r)
{
    std::atomic_ref<void*>(i->reg_record).store(r, std::memory_order_release);
}

// Adds one reference unless the count has already reached 0 (the object is being freed).
bool registry_try_retain(obex_info* info);
// Drops a reference taken by registry_try_retain; the last one frees the object.
void registry_release(void* x, obex_info* info);
// The object of the class registered under the name (or its "obj:" reference) in the
// namespace, with a reference taken; null when there is none or its last reference is going.
void* registry_find_retain(symbol* name_space, symbol* classname, symbol* name);

// Detaches the client from every server it is attached to (its obex is being freed).
void registry_detach_all(void* client);

// Puts an unregistered unique name into the recycle pool.
void unique_name_recycle(symbol* s);

}  // namespace kiv::objects
