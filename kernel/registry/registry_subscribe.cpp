// Subscriptions: clients waiting for a name, attached when an object (of the class they ask
// for) registers there. Every subscription table is read and changed under the registry mutex.
#include "registry/registry_internal.h"

namespace kiv::objects {

namespace {

// The namespace's table of subscription entries, made when asked to.
t_hashtab* subscription_namespace(symbol* name_space, bool make)
{
    // The tables nest in two levels: r.subscriptions maps a namespace to a table, and that table
    // maps a name to its entry. With make false nothing is created at either level, so a plain
    // lookup leaves no empty tables behind.
    registry_tables& r = registry();
    if (!r.subscriptions) {
        if (!make)
            return nullptr;
        r.subscriptions = hashtab_new(0);
        if (!r.subscriptions)
            return nullptr;
        hashtab_flags(r.subscriptions, HASHTAB_FLAG_SILENT);
    }
    void* found = nullptr;
    if (hashtab_lookup(r.subscriptions, name_space, &found) == 0 || !make)
        return static_cast<t_hashtab*>(found);
    t_hashtab* made = hashtab_new(0);
    if (!made)
        return nullptr;
    hashtab_flags(made, HASHTAB_FLAG_SILENT);
    if (hashtab_store(r.subscriptions, name_space, made) != 0) {
        // The outer table did not take the new one, so nothing else refers to it and it must be
        // freed here.
        freeobject(made);
        return nullptr;
    }
    return made;
}

// A null or empty class name accepts every object. Otherwise the two symbols are compared by
// pointer, so only an object whose own class name is that symbol passes.
bool passes_filter(reg_object_subscriber* sub, void* registered)
{
    symbol* want = sub->classname;
    return !want || want == reg_syms().empty || want == object_classname(registered);
}

}  // namespace

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

reg_object_subscription_entry* object_regob_subscription_entry_lookup(symbol* name_space, symbol* s)
{
    // The lock has to allow re-entry by the same thread: object_regob_subscription_entry_get and
    // object_unsubscribe already hold it when they call this.
    registry_locked lock;
    void* found = nullptr;
    t_hashtab* table = subscription_namespace(name_space, false);
    if (!table || hashtab_lookup(table, s, &found) != 0)
        return nullptr;
    return static_cast<reg_object_subscription_entry*>(found);
}

// Finds the entry or makes it, together with its namespace table. Null means that an allocation or
// a store failed, not that the name is unknown.
reg_object_subscription_entry* object_regob_subscription_entry_get(symbol* name_space, symbol* s)
{
    registry_locked lock;
    if (reg_object_subscription_entry* entry = object_regob_subscription_entry_lookup(name_space, s))
        return entry;
    t_hashtab* table = subscription_namespace(name_space, true);
    if (!table)
        return nullptr;
    auto entry = static_cast<reg_object_subscription_entry*>(registry_record_new(registry().entry_class));
    if (!entry)
        return nullptr;
    entry->name_space = name_space;
    entry->name = s;
    entry->subscribers = hashtab_new(13);
    if (!entry->subscribers || hashtab_store(table, s, entry) != 0) {
        freeobject(entry);
        return nullptr;
    }
    hashtab_flags(entry->subscribers, HASHTAB_FLAG_SILENT);
    return entry;
}

t_kiv_err object_regob_subscription_entry_delete(symbol* name_space, symbol* s)
{
    registry_locked lock;
    t_hashtab* table = subscription_namespace(name_space, false);
    return table ? hashtab_delete(table, s) : -1;
}

// Attaches under the namespace and name kept in the subscription; reg supplies just the object to
// test against the class filter.
void reg_object_subscriber_attach(reg_object_subscriber* sub, reg_object* reg)
{
    if (!sub || !reg || !reg->object)
        return;
    if (passes_filter(sub, reg->object))
        object_attach(sub->name_space, sub->name, sub->client);
}

// Returns the object now registered under the name, or null. Null covers both a subscription that
// is stored and still waiting and a call that failed, so callers cannot tell these apart by the
// result.
KIV_EXPORT void* object_subscribe(symbol* name_space, symbol* s, symbol* classname, void* client)
{
    if (!client || !name_space || !s)
        return nullptr;
    void* registered = nullptr;
    {
        registry_locked lock;
        reg_object_subscription_entry* entry = object_regob_subscription_entry_get(name_space, s);
        if (!entry)
            return nullptr;
        void* existing = nullptr;
        // The client pointer itself is the key, cast to the table's key type, so a client has one
        // subscription per name. Subscribing again with another class returns null and leaves the
        // first class in force.
        if (hashtab_lookup(entry->subscribers, static_cast<symbol*>(client), &existing) == 0)
            return nullptr;
        auto sub = static_cast<reg_object_subscriber*>(registry_record_new(registry().subscriber_class));
        if (!sub)
            return nullptr;
        sub->name_space = name_space;
        sub->name = s;
        sub->classname = classname;
        sub->client = client;
        if (hashtab_store(entry->subscribers, static_cast<symbol*>(client), sub) != 0) {
            freeobject(sub);
            return nullptr;
        }
        // Storing and attaching share one hold of the lock, so no other thread that takes it can
        // act between the two.
        registered = object_attach(name_space, s, client);
    }
    // The block above has released its lock, so the client's notify method runs without this
    // function holding the registry.
    if (registered) {
        if (obex_info* info = object_obex_info(registered)) {
            reg_notify_record r{reg_syms().subscribe_attach, info_reg_name(info), registered, registered};
            object_obex_notify_fn(client, &r);
        }
    }
    return registered;
}

KIV_EXPORT t_kiv_err object_unsubscribe(symbol* name_space, symbol* s, symbol*, void* client)
{
    if (!client)
        return -1;
    registry_locked lock;
    reg_object_subscription_entry* entry = object_regob_subscription_entry_lookup(name_space, s);
    // The lookup never makes an entry, so an unknown name fails here. A client that holds no
    // subscription also gets -1, and it is not detached.
    if (!entry || hashtab_delete(entry->subscribers, static_cast<symbol*>(client)) != 0)
        return -1;
    object_detach(name_space, s, client);
    // An entry lives only as long as it has subscribers; when the last one leaves, it is removed
    // from the namespace table.
    if (hashtab_getsize(entry->subscribers) == 0)
        object_regob_subscription_entry_delete(name_space, s);
    return 0;
}

}
