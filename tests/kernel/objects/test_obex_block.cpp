// An obex and its info record share one block: the ways a table is freed, objects with
// attributes and dependents freed in either order and on several threads, and tables made
// by other routes than obex_new.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/registry.h"
#include "test_registry_support.h"
#include "data/hashtab_internal.h"
#include "objects/obex_internal.h"
#include "objects/object_live.h"
#include "objects/object_sched_seam.h"
#include "support/log_capture.h"

using kiv::objects::obex_info;
using kiv::objects::live_object_contains;
using kiv::objects::obex_info_of;
using kiv::test::new_probe;
using kiv::test::probe;
using kiv::test::unique_name;

namespace {

TEST(ObexBlock, NewObexCarriesAClearedRecordAfterTheTable)
{
    void* obex = obex_new();
    ASSERT_NE(obex, nullptr);
    obex_info* info = obex_info_of(obex);
    ASSERT_EQ(static_cast<void*>(info), kiv::data::hashtab_tail(static_cast<t_hashtab*>(obex)));
    EXPECT_EQ(info->refcount, 1);
    EXPECT_EQ(info->flags, 0u);
    EXPECT_EQ(info->reg_record, nullptr);
    EXPECT_EQ(info->servers, nullptr);
    EXPECT_EQ(info->server_count, 0);
    EXPECT_EQ(info->scheduler, nullptr);
    freeobject(obex);
}

// Every way of getting rid of an obex table, with values in it (one of them an object).
TEST(ObexBlock, EveryWayOfFreeingTheTable)
{
    using kiv::objects::obex_info_release;
    const std::pair<const char*, std::function<void(t_hashtab*)>> ways[] = {
        {"freeobject", [](t_hashtab* t) { freeobject(t); }},
        {"object_free", [](t_hashtab* t) { EXPECT_EQ(object_free(t), 0); }},
        {"hashtab_chuck", [](t_hashtab* t) { hashtab_chuck(t); }},
        {"clear, then free", [](t_hashtab* t) {
             hashtab_clear(t);
             EXPECT_NE(obex_info_of(t), nullptr);
             freeobject(t);
         }},
        {"record released, then free", [](t_hashtab* t) {
             obex_info_release(t);
             EXPECT_EQ(obex_info_of(t), nullptr);
             obex_info_release(t);
             freeobject(t);
         }},
    };
    for (const auto& [what, free_it] : ways) {
        SCOPED_TRACE(what);
        kiv::test::LogCapture log;
        auto t = static_cast<t_hashtab*>(obex_new());
        ASSERT_NE(t, nullptr);
        hashtab_storelong(t, gensym("n"), 3);
        hashtab_storesym(t, gensym("s"), gensym("with blanks; \"quotes\" @x"));
        void* inner = obex_new();
        hashtab_store(t, gensym("o"), static_cast<object*>(inner));
        free_it(t);
        EXPECT_FALSE(live_object_contains(t));
        if (live_object_contains(inner))
            freeobject(inner);  // chucked, not freed
        // The record goes with the table's block, never to the block allocator on its own.
        EXPECT_FALSE(log.contains("bad ptr"));
    }
}

// A table that is not an object's obex of this kind: made by hashtab_new, or a class under
// construction that derives from the table class taking the table's place.
TEST(ObexBlock, TablesMadeByOtherRoutesHaveNoRecord)
{
    struct derived {
        t_hashtab table;
        t_atom_long more[4];
    };
    kivclass* sub = class_new(unique_name("derivedtable").c_str(), nullptr, nullptr, sizeof(derived), nullptr, 0);
    ASSERT_NE(sub, nullptr);
    sub->superclass = kiv::data::hashtab_class();

    kiv::objects::construction_class_set(sub);
    void* stolen = obex_new();
    kiv::objects::construction_class_set(nullptr);
    ASSERT_NE(stolen, nullptr);
    EXPECT_EQ(object_class(stolen), sub);
    EXPECT_EQ(obex_info_of(stolen), nullptr);
    hashtab_storelong(static_cast<t_hashtab*>(stolen), gensym("k"), 1);
    freeobject(stolen);

    // An object given a plain table as obex, its own one taken away and freed first.
    probe* x = new_probe();
    void* own = object_obex_get(x);
    ASSERT_NE(obex_info_of(own), nullptr);
    ASSERT_EQ(object_obex_set(x, hashtab_new(0)), 0);
    freeobject(own);
    EXPECT_EQ(kiv::objects::object_obex_info(x), nullptr);
    EXPECT_EQ(object_obex_storelong(x, gensym("k"), 2), 0);
    object_free(x);
}

// A server with attributes and an attached client, notified, then freed in either order,
// with or without an extra reference held on the server.
TEST(ObexBlock, ServerAndClientFreedInEitherOrder)
{
    struct Case {
        const char* what;
        bool server_first;
        bool retained;
    };
    const Case cases[] = {
        {"server first", true, false},
        {"client first", false, false},
        {"server first, retained", true, true},
        {"client first, retained", false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The log is read by address, and a case's objects may take the addresses of the last one's.
        kiv::test::log().clear();
        probe* server = new_probe();
        probe* client = new_probe();
        symbol* name = gensym(unique_name("block server").c_str());
        ASSERT_EQ(object_register(gensym("nobox"), name, server), server);
        EXPECT_EQ(object_addattr_parse(server, "size", gensym("long"), 0, "7"), 0);
        EXPECT_EQ(object_obex_storelong(client, gensym("k"), 1), 0);
        ASSERT_EQ(object_attach_byptr(client, server), 0);
        object_notify(server, gensym("changed"), nullptr);
        EXPECT_EQ(kiv::test::log().messages(client).size(), 1u);
        if (k.retained)
            object_retain(server);
        if (k.server_first) {
            object_free(server);
            if (k.retained) {
                object_notify(server, gensym("again"), nullptr);
                object_release(server);
            }
            object_free(client);
        } else {
            object_free(client);
            object_notify(server, gensym("after"), nullptr);
            if (k.retained)
                object_release(server);
            object_free(server);
        }
        EXPECT_FALSE(live_object_contains(server));
        EXPECT_FALSE(live_object_contains(client));
        EXPECT_EQ(object_findregistered(gensym("nobox"), name), nullptr);
    }
}

// Clients made, attached, notified and freed on several threads while the server notifies.
TEST(ObexBlock, ClientsComeAndGoOnSeveralThreads)
{
    kiv::test::log().recording = false;
    probe* server = new_probe();
    symbol* name = gensym(unique_name("threaded server").c_str());
    ASSERT_EQ(object_register(gensym("nobox"), name, server), server);
    std::atomic<bool> stop{false};
    std::thread notifier([&] {
        while (!stop.load())
            object_notify(server, gensym("tick"), nullptr);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([server, t] {
            for (int i = 0; i < 300; ++i) {
                probe* c = new_probe();
                object_obex_storelong(c, gensym("k"), i);
                object_attach_byptr(c, server);
                if ((i + t) % 2)
                    object_detach_byptr(c, server);
                object_free(c);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    stop = true;
    notifier.join();
    object_free(server);
    EXPECT_FALSE(live_object_contains(server));
    kiv::test::log().recording = true;
}

}  // namespace
