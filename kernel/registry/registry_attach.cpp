// Attaching clients to registered objects and detaching them; the server lists of clients (a
// list of two or more servers never owns them: it is chucked, never freed).
#include <new>

#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "objects/object_live.h"
#include "registry/registry_internal.h"

namespace kiv::objects {

namespace {

// Links clients and registered servers in both directions: a registration holds the set of its
// clients, and a client's info record holds its servers. Attaching fills the client set first and
// the server list second, and detaching empties them in the same order. Both sides change under
// the registry mutex, which is recursive because these functions call each other while holding it;
// the client set also needs the server's write guard. The by-pointer functions look up the
// namespace and name, then use the named ones.
t_atom_long server_count(obex_info* info)
{
    return std::atomic_ref<t_atom_long>(info->server_count).load(std::memory_order_acquire);
}

// The count tells how to read the servers field: null at 0, the server itself at 1, a linked list
// from 2 up. The pointer is stored before the count, so a reader that acquires the new count does
// not see the older pointer.
void set_servers(obex_info* info, t_atom_long count, void* servers)
{
    std::atomic_ref<void*>(info->servers).store(servers, std::memory_order_release);
    std::atomic_ref<t_atom_long>(info->server_count).store(count, std::memory_order_release);
}

void* servers_of(obex_info* info)
{
    return std::atomic_ref<void*>(info->servers).load(std::memory_order_acquire);
}

// With the registry mutex held: takes the client out of the registration's clients.
// -1 when the registration has no clients table.
t_kiv_err detach_from(reg_object* reg, void* client)
{
    void* server = reg->object;
    obex_info* server_info = object_obex_info(server);
    if (!reg->clients) {
        if (server_info)
            obex_flags_clear(server_info, OBEX_FLAG_ATTACHED);
        return -1;
    }
    bool was_there = false;
    {
        // The guard covers just the removal, so that posting and the server list update run
        // outside it.
        guards_written guard(server);
        was_there = reg->clients->remove(client);
    }
    if (was_there && reg->client_count > 0)
        --reg->client_count;
    // The flag means that the server has clients, so it goes with the last one.
    if (reg->client_count == 0 && server_info)
        obex_flags_clear(server_info, OBEX_FLAG_ATTACHED);
    if (!was_there) {
        if (registry_debug())
            post("object_detach: object %p wasn't attached to object %p", client, server);
    } else if (!object_isnogood(client)) {
        // A client that object_isnogood reports is not touched; only the server's side forgets it.
        object_detach_removeserver(client, server);
    }
    return 0;
}

// With the registry mutex held: the first server in the client's list, or null.
void* first_server(obex_info* info)
{
    t_atom_long n = server_count(info);
    if (n <= 0)
        return nullptr;
    void* servers = servers_of(info);
    return n == 1 ? servers : linklist_getindex(static_cast<t_linklist*>(servers), 0);
}

}  // namespace

void registry_detach_all(void* client)
{
    registry_locked lock;
    obex_info* info = object_obex_info(client);
    if (!info)
        return;
    // Each pass must lower the count or the loop would not end, so harsher steps follow when the
    // normal detach does not. With servers A and B, the first pass detaches A and leaves B as a
    // bare pointer, and the second leaves 0.
    while (t_atom_long before = server_count(info)) {
        void* server = first_server(info);
        // Servers stay registered while listed (unregistering takes them out of every list);
        // one that is no longer found is dropped.
        obex_info* server_info = server && live_object_contains(server) ? object_obex_info(server) : nullptr;
        reg_object* reg = server_info ? info_reg_record(server_info) : nullptr;
        if (reg && reg->object == server)
            detach_from(reg, client);
        // The normal detach was impossible or changed nothing, so only the client's own entry for
        // the server is removed.
        if (server_count(info) >= before)
            object_detach_removeserver(client, server);
        // Even that removed nothing: the whole record is dropped, and a list is chucked so that
        // the servers in it are not freed.
        if (server_count(info) >= before) {
            if (before > 1)
                linklist_chuck(static_cast<t_linklist*>(servers_of(info)));
            set_servers(info, 0, nullptr);
        }
    }
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

KIV_EXPORT void* object_attach(symbol* name_space, symbol* s, void* client)
{
    if (!client)
        return nullptr;
    // Held to the end, so the registration found below cannot be unregistered while the client is
    // being added.
    registry_locked lock;
    reg_object* reg = object_findregistered_regob(name_space, s);
    if (!reg || !reg->object)
        return nullptr;
    void* server = reg->object;
    // An object attached to itself never enters its own client set; a flag on the object records
    // it, and object_detach clears that flag.
    if (client == server) {
        object_obex_autostimulate_set(client, 1);
        return server;
    }
    if (obex_info* server_info = object_obex_info(server))
        obex_flags_set(server_info, OBEX_FLAG_ATTACHED);
    if (!reg->clients) {
        auto made = new (std::nothrow) client_set;
        if (!made)
            return nullptr;
        guards_written guard(server);
        reg->clients = made;
    }
    // Attaching twice has no further effect, so one detach is enough to undo it.
    if (reg->clients->contains(client)) {
        if (registry_debug())
            post("object_attach: object %p is already attached to object %p", client, server);
        return server;
    }
    // The obex must exist before the info record is read, because the client set keeps that
    // pointer.
    object_obex_enforce(client);
    obex_info* client_info = object_obex_info(client);
    {
        guards_written guard(server);
        reg->clients->add({client, client_info});
    }
    ++reg->client_count;
    object_attach_addserver(client, server);
    return server;
}

KIV_EXPORT t_kiv_err object_detach(symbol* name_space, symbol* s, void* client)
{
    if (!client)
        return -1;
    registry_locked lock;
    reg_object* reg = object_findregistered_regob(name_space, s);
    if (!reg || !reg->object)
        return -1;
    if (client == reg->object) {
        object_obex_autostimulate_set(client, 0);
        return 0;
    }
    return detach_from(reg, client);
}

KIV_EXPORT t_kiv_err object_attach_byptr(void* client, void* registered)
{
    symbol* ns = nullptr;
    symbol* name = nullptr;
    if (object_findregisteredbyptr(&ns, &name, registered) != 0) {
        error("object_attach_byptr: %s is not registered. trying to attach %s", object_classname(registered)->name,
              object_classname(client)->name);
        return -1;
    }
    object_attach(ns, name, client);
    return 0;
}

KIV_EXPORT t_kiv_err object_attach_byptr_register(void* client, void* x, symbol* name_space)
{
    symbol* ns = nullptr;
    symbol* name = nullptr;
    if (object_findregisteredbyptr(&ns, &name, x) != 0) {
        // An unregistered object is given a unique name; the second lookup then fetches the
        // namespace and name it is registered under.
        if (!object_register(name_space, symbol_unique(), x))
            return -1;
        if (object_findregisteredbyptr(&ns, &name, x) != 0)
            return -1;
    }
    return object_attach(ns, name, client) ? 0 : -1;
}

KIV_EXPORT t_kiv_err object_detach_byptr(void* client, void* registered)
{
    symbol* ns = nullptr;
    symbol* name = nullptr;
    t_kiv_err r = object_findregisteredbyptr(&ns, &name, registered);
    if (r == 0)
        object_detach(ns, name, client);
    return r;
}

t_kiv_err object_attach_addserver(void* client, void* server)
{
    object_obex_enforce(client);
    obex_info* info = object_obex_info(client);
    if (!info)
        return -1;
    registry_locked lock;
    t_atom_long n = server_count(info);
    if (n <= 0) {
        set_servers(info, 1, server);
    } else if (n == 1) {
        // The second server turns the bare pointer into a list, with the earlier server first: A,
        // then B gives a count of 2 and the list A, B.
        t_linklist* list = linklist_new();
        if (!list)
            return -1;
        linklist_append(list, servers_of(info));
        linklist_append(list, server);
        set_servers(info, 2, list);
    } else {
        auto list = static_cast<t_linklist*>(servers_of(info));
        if (linklist_append(list, server) < 0)
            return -1;
        set_servers(info, n + 1, list);
    }
    return 0;
}

t_kiv_err object_detach_removeserver(void* client, void* server)
{
    obex_info* info = object_obex_info(client);
    if (!info)
        return -1;
    registry_locked lock;
    t_atom_long n = server_count(info);
    // A server that is not recorded changes nothing, and the result is still 0.
    if (n == 1) {
        if (servers_of(info) == server)
            set_servers(info, 0, nullptr);
    } else if (n > 1) {
        auto list = static_cast<t_linklist*>(servers_of(info));
        if (linklist_chuckobject(list, server) == 0) {
            // One server left means going back to the bare pointer. It is read before the list is
            // chucked: removing A from A, B stores a count of 1 and B itself.
            if (n - 1 == 1) {
                void* last = linklist_getindex(list, 0);
                linklist_chuck(list);
                set_servers(info, 1, last);
            } else {
                set_servers(info, n - 1, list);
            }
        }
    }
    return 0;
}

}
