// Named connections: a "connection" object in the binding of "<name>.connect" keeps the
// server and the head of the clients' chain.
#include <cstdio>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/named_connection.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/symbol.h"

namespace kiv::patcher {
namespace {

// Connects one server object with a chain of clients under a shared name, whichever side turns up
// first. The connection object sits in the binding of a symbol made from the name, where find
// looks for it and make puts a new one. Clients are linked through their own fields: the stored
// next function returns a client's successor and reports where that link is kept, so the walks
// here need no knowledge of the client's layout. Servers that come or go are announced to the
// chain through tell_clients.
struct t_connection {
    object ob;
    symbol* name;
    object* server;
    object* first;
    t_connection_nextfn next;
};

// Refreshed by ensure_class, which find and make call first. find compares classes by this
// pointer, so a stale value would make existing connections look absent.
kivclass* s_connection_class = nullptr;

using t_clientfn = void (*)(object* client, object* server, void* argument);

void* connection_new(symbol*, t_atom_long argc, atom* argv)
{
    symbol* s = argc > 0 ? atom_getsym(argv) : nullptr;
    // Nothing is allocated without a name, since the binding is the one place from which the
    // connection can be found again.
    auto* x = s && *s->name ? static_cast<t_connection*>(object_alloc(s_connection_class)) : nullptr;
    if (!x)
        return nullptr;
    x->name = s;
    s->binding = x;
    return x;
}

void connection_free(t_connection* x)
{
    // The binding is cleared only while it still points to this connection, so another object
    // bound there since is left alone.
    if (x->name && x->name->binding == x)
        x->name->binding = nullptr;
}

void ensure_class()
{
    // Looked up each time: a restarted kernel has a new class table.
    if ((s_connection_class = class_findbyname(gensym("nobox"), gensym("connection"))))
        return;
    using kiv::objects::as_method;
    kivclass* c = class_new("connection", as_method(&connection_new), as_method(&connection_free),
                            sizeof(t_connection), nullptr, atomtype_gimme, 0);
    class_register(gensym("nobox"), c);
    s_connection_class = c;
}

symbol* connect_symbol(symbol* name)
{
    char buf[256];
    // The precision limits the name's length so the suffix is still added, and a null name counts
    // as empty. The name foo gives foo.connect.
    std::snprintf(buf, sizeof buf, "%.*s.connect", CONNECTION_NAME_MAX, name ? name->name : "");
    return gensym(buf);
}

t_connection* find(symbol* name)
{
    ensure_class();
    auto* thing = static_cast<object*>(connect_symbol(name)->binding);
    // Other objects may be bound to the same symbol, so the class is checked before the cast.
    return thing && object_class(thing) == s_connection_class ? reinterpret_cast<t_connection*>(thing) : nullptr;
}

t_connection* make(symbol* name)
{
    ensure_class();
    atom a;
    atom_setsym(&a, connect_symbol(name));
    // connection_new binds the new object to the symbol, which is why a later find succeeds
    // without further work here.
    return static_cast<t_connection*>(object_new_typed(gensym("nobox"), gensym("connection"), 1, &a));
}

// Calls the selector's method of every client with (client, server, argument).
void tell_clients(t_connection* x, symbol* selector, object* server, void* argument)
{
    if (!x->next)
        return;
    for (object* c = x->first; c;) {
        void** link = nullptr;
        // The successor is read before the client is called, because the client may unlink or free
        // itself in its method.
        auto* next = static_cast<object*>(x->next(c, &link));
        if (auto fn = reinterpret_cast<t_clientfn>(reinterpret_cast<void (*)()>(getfn(c, selector))))
            fn(c, server, argument);
        c = next;
    }
}

bool in_chain(t_connection* x, object* client)
{
    // Needs x->next to be set whenever the chain has a client; connection_client checks this
    // before calling.
    void** link = nullptr;
    for (object* c = x->first; c; c = static_cast<object*>(x->next(c, &link)))
        if (c == client)
            return true;
    return false;
}

}  // namespace
}  // namespace kiv::patcher

using namespace kiv::patcher;

extern "C" {

object* connection_find(symbol* name)
{
    return reinterpret_cast<object*>(find(name));
}

void connection_server(object* server, symbol* name)
{
    t_connection* x = find(name);
    if (!x) {
        // A connection made here has no clients yet, so there is nobody to tell.
        if ((x = make(name)))
            x->server = server;
        return;
    }
    // Clients hear that the old server is going before the new one is stored, and get the old
    // server as the argument so that they can let go of it.
    if (x->server && x->first)
        tell_clients(x, gensym("freeserver"), x->server, nullptr);
    x->server = server;
    tell_clients(x, gensym("newserver"), server, nullptr);
}

object* connection_client(object* client, symbol* name, symbol* classname, t_connection_nextfn next)
{
    t_connection* x = find(name);
    // The value -1 means that the present server has another class, and it must not be used as an
    // object. Without a server the class cannot be checked, and the client is accepted.
    if (x && x->server && object_classname(x->server) != classname)
        return reinterpret_cast<object*>(-1);
    if (!x && !(x = make(name)))
        return nullptr;
    // One next function serves the whole chain and the latest registration sets it, so clients
    // sharing a name must keep their links in the same way.
    x->next = next;
    if (!x->first) {
        x->first = client;
        return x->server;
    }
    // A second registration would close the chain into a loop.
    if (!next || in_chain(x, client))
        return x->server;
    object* last = x->first;
    void** link = nullptr;
    // The last call returns null but has still filled link with the address of the last client's
    // empty link, which is where the new client is attached.
    while (auto* n = static_cast<object*>(next(last, &link)))
        last = n;
    if (link)
        *link = client;
    return x->server;
}

void connection_send(object* server, symbol* name, symbol* selector, void* argument)
{
    t_connection* x = find(name);
    // Only the registered server may address the clients; calls from other objects are ignored.
    if (x && server && x->server == server)
        tell_clients(x, selector, server, argument);
}

void connection_delete(object* o, symbol* name)
{
    t_connection* x = find(name);
    if (!x)
        return;
    if (o == x->server) {
        // With clients left, the connection stays so that a later server can find them; without
        // them it is freed.
        if (x->first) {
            tell_clients(x, gensym("freeserver"), x->server, nullptr);
            x->server = nullptr;
        } else {
            object_free(x);
        }
        return;
    }
    if (!x->next)
        return;
    void** prev_link = nullptr;
    for (object* c = x->first; c;) {
        void** link = nullptr;
        auto* next = static_cast<object*>(x->next(c, &link));
        if (c == o) {
            if (c == x->first)
                x->first = next;
            else if (prev_link)
                *prev_link = next;
        } else {
            // Moves on only past clients that stay, so it remains the link of the last kept
            // client.
            prev_link = link;
        }
        c = next;
    }
}

}  // extern "C"
