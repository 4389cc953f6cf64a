// Named connections: servers and clients that meet by name, and what the clients hear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/named_connection.h"
#include "kiv/object.h"
#include "patcher/support/patcher_layer.h"

namespace {

using kiv::test::sym;

// A client keeps its link to the next client; "srv" objects serve, "cli" objects listen.
struct peer {
    // The object header must come first, as peers are passed around as plain object pointers.
    object ob;
    peer* link;
};

std::vector<std::string> g_heard;

void* peer_next(void* client, void*** link)
{
    // The chain lives in the clients themselves: the connection gets the next client as the result
    // and the address of the link through the argument, so it can rewrite the link when clients
    // join or leave.
    auto* c = static_cast<peer*>(client);
    *link = reinterpret_cast<void**>(&c->link);
    return c->link;
}

// Peers in order of creation; the index of one is the number it goes by in g_heard, servers and
// clients alike.
std::vector<peer*> g_order;

std::string name_of(void* o)
{
    for (size_t i = 0; i < g_order.size(); ++i)
        if (g_order[i] == o)
            return std::to_string(i);
    // An object that peer_new didn't make shows up as "?" in the journal instead of as a wrong
    // number.
    return "?";
}

void cli_newserver(peer* x, object* server, void*)
{
    g_heard.push_back(name_of(x) + " new " + name_of(server));
}

void cli_freeserver(peer* x, object* server, void*)
{
    g_heard.push_back(name_of(x) + " free " + name_of(server));
}

void cli_ping(peer* x, object* server, void* arg)
{
    // The pointer carries a plain number, not an address, so it is turned back into one: the 7
    // that ping() sends reads as "ping 7".
    g_heard.push_back(name_of(x) + " ping " + std::to_string(reinterpret_cast<intptr_t>(arg)));
}

void* peer_new(symbol* s, t_atom_long, atom*)
{
    // One constructor serves the three classes; the symbol it is called with names the class to
    // allocate.
    auto* x = static_cast<peer*>(object_alloc(class_findbyname(sym("nobox"), s)));
    g_order.push_back(x);
    return x;
}

class NamedConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        using kiv::objects::as_method;
        for (const char* n : {"srv", "cli", "othersrv"}) {
            // SetUp runs before each test, so a class that is still registered from an earlier one
            // is kept rather than made twice.
            if (class_findbyname(sym("nobox"), sym(n)))
                continue;
            kivclass* c = class_new(n, as_method(&peer_new), nullptr, sizeof(peer), nullptr, atomtype_gimme, 0);
            class_addmethod(c, as_method(&cli_newserver), "newserver", atomtype_cant, 0);
            class_addmethod(c, as_method(&cli_freeserver), "freeserver", atomtype_cant, 0);
            class_addmethod(c, as_method(&cli_ping), "ping", atomtype_cant, 0);
            class_register(sym("nobox"), c);
        }
        g_heard.clear();
        g_order.clear();
    }
    void TearDown() override
    {
        // Connections go before peers, because a connection still refers to its clients and
        // server. A name may have lost its connection during the test, so the lookup can come back
        // empty.
        for (symbol* n : used)
            if (object* c = connection_find(n))
                object_free(c);
        for (peer* p : g_order)
            object_free(p);
    }
    // A connection name, whose connection the test frees at its end.
    symbol* nm(const std::string& text)
    {
        used.push_back(sym(text.c_str()));
        return used.back();
    }
    std::vector<symbol*> used;
    peer* make(const char* cls) { return static_cast<peer*>(object_new_typed(sym("nobox"), sym(cls), 0, nullptr)); }
    object* ob(peer* p) { return reinterpret_cast<object*>(p); }
    // Answers the server now registered, null when there is none yet, or -1 cast to a pointer when
    // the server is of another class than cls.
    object* join(peer* c, symbol* name, const char* cls = "srv")
    {
        return connection_client(ob(c), name, sym(cls), &peer_next);
    }
    void ping(peer* s, symbol* name) { connection_send(ob(s), name, sym("ping"), reinterpret_cast<void*>(7)); }

    kiv::test::PatcherLayer layer;
};

TEST_F(NamedConnection, ClientsHearServersComeAndGoInChainOrder)
{
    symbol* name = nm("bus");
    peer* c0 = make("cli");
    peer* c1 = make("cli");
    EXPECT_EQ(join(c0, name), nullptr);
    EXPECT_EQ(join(c1, name), nullptr);
    // A client registered twice is not chained twice (the chain would loop).
    EXPECT_EQ(join(c1, name), nullptr);
    peer* s2 = make("srv");
    connection_server(ob(s2), name);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"0 new 2", "1 new 2"}));

    g_heard.clear();
    peer* s3 = make("srv");
    // A second server takes the first one's place: the clients hear the old one go before they
    // hear of the new one.
    connection_server(ob(s3), name);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"0 free 2", "1 free 2", "0 new 3", "1 new 3"}));

    // Only the registered server sends; a client of another server class is refused.
    g_heard.clear();
    // s2 was displaced above, so its message reaches nobody.
    ping(s2, name);
    EXPECT_TRUE(g_heard.empty());
    ping(s3, name);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"0 ping 7", "1 ping 7"}));
    peer* c4 = make("cli");
    // The refusal must not chain the client, or the second try with the right class could not add
    // it to the end, where it hears the ping as number 4.
    EXPECT_EQ(join(c4, name, "othersrv"), reinterpret_cast<object*>(-1));
    EXPECT_EQ(join(c4, name), ob(s3));
    g_heard.clear();
    ping(s3, name);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"0 ping 7", "1 ping 7", "4 ping 7"}));
}

TEST_F(NamedConnection, DeletingClientsKeepsTheOthersInOrder)
{
    symbol* name = nm("chain");
    // The server is made first and is number 0, so the clients are 1 to 3 in the journal.
    peer* s = make("srv");
    connection_server(ob(s), name);
    peer* c1 = make("cli");
    peer* c2 = make("cli");
    peer* c3 = make("cli");
    for (peer* c : {c1, c2, c3})
        EXPECT_EQ(join(c, name), ob(s));
    // Removing from the middle means pointing the link of c1 at c3; if that went wrong, 3 would
    // miss the ping.
    connection_delete(ob(c2), name);
    g_heard.clear();
    ping(s, name);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"1 ping 7", "3 ping 7"}));
    // The head goes: the second becomes the head.
    connection_delete(ob(c1), name);
    g_heard.clear();
    ping(s, name);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"3 ping 7"}));
}

TEST_F(NamedConnection, DeletingTheServerFreesTheConnectionOnlyWithoutClients)
{
    symbol* shared = nm("shared");
    peer* s = make("srv");
    peer* c = make("cli");
    connection_server(ob(s), shared);
    join(c, shared);
    // A client is still registered, so the connection outlives its server and can take further
    // clients, which get null as there is no server.
    connection_delete(ob(s), shared);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"1 free 0"}));
    ASSERT_NE(connection_find(shared), nullptr);
    EXPECT_EQ(join(make("cli"), shared), nullptr);

    symbol* alone = nm("alone");
    connection_server(ob(s), alone);
    // A connection is found through the binding of the symbol "<name>.connect", so freeing the
    // connection must clear that binding or it would dangle.
    EXPECT_EQ(sym("alone.connect")->binding, connection_find(alone));
    connection_delete(ob(s), alone);
    EXPECT_EQ(connection_find(alone), nullptr);
    EXPECT_EQ(sym("alone.connect")->binding, nullptr);
    // Nothing happens for names without a connection.
    connection_delete(ob(s), sym("nobody"));
    connection_send(ob(s), sym("nobody"), sym("ping"), nullptr);
}

TEST_F(NamedConnection, NamesAreToldApartByTheirFirst247Characters)
{
    // Names that differ in the 248th character alone, here A and B, share one connection, so the
    // client finds the server. With 246 characters the name is another one and no server answers.
    const std::string stem(247, 'n');
    peer* s = make("srv");
    connection_server(ob(s), nm((stem + "A").c_str()));
    EXPECT_EQ(join(make("cli"), nm((stem + "B").c_str())), ob(s));
    EXPECT_EQ(join(make("cli"), nm(stem.substr(1).c_str())), nullptr);
}

}  // namespace
