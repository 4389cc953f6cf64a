// Teardown of objects with and without an obex: what the free methods see, what the object
// hears about itself, and that an obex made as late as in a free method still goes with it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kiv/kernel.h"
#include "object_test_support.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"
#include "support/log_capture.h"

using kiv::objects::as_method;
using kiv::test::LogCapture;
using kiv::test::unique_name;

namespace {

using freed_body = kiv::test::obex_probe;

struct tiny_freed_body {
    object_tiny ob;
    t_atom_long value;
};

// What one teardown showed.
struct seen {
    std::vector<std::string> heard;  // notifications the object heard about itself
    t_atom_long within = -1;         // within_freeobject() in the free method
    bool freeing = false;            // the info record's "being freed" flag in the free method
    void* obex = nullptr;            // the obex when the free method returned
};
seen g_seen;
bool g_store_in_free = false;

void* note_notify(freed_body*, symbol*, symbol* msg, void*, void*)
{
    g_seen.heard.push_back(msg->name);
    return nullptr;
}

void note_free(void* x)
{
    g_seen.within = within_freeobject();
    if (g_store_in_free)
        object_obex_storelong(x, gensym("late"), 1);
    kiv::objects::obex_info* info = kiv::objects::object_obex_info(x);
    g_seen.freeing = info && (kiv::objects::obex_flags_get(info) & kiv::objects::OBEX_FLAG_FREEING);
    g_seen.obex = object_obex_get(x);
}

TEST(ObjectFreePaths, WhatTheTeardownShows)
{
    struct Case {
        const char* what;
        bool tiny;
        t_atom_long obex_offset;  // 0: the obex sits with the first inlet
        bool listens;             // made to hear its own notifications (gets an info record)
        bool store_in_free;       // the free method makes or fills the obex
        std::vector<std::string> heard;
        t_atom_long within;
        bool freeing;
    };
    const Case cases[] = {
        {"no obex", false, 0, false, false, {}, 1, false},
        {"obex field, made with the object", false, offsetof(freed_body, obex), false, false, {}, 1, true},
        {"obex made in the free method", false, 0, false, true, {}, 1, false},
        {"obex field, filled in the free method", false, offsetof(freed_body, obex), false, true, {}, 1, true},
        {"listening", false, 0, true, false, {"willfree", "free"}, 1, true},
        {"listening, filled in the free method", false, 0, true, true, {"willfree", "free"}, 1, true},
        {"tiny", true, 0, false, false, {}, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::size_t size = k.tiny ? sizeof(tiny_freed_body) : sizeof(freed_body);
        kivclass* c = class_new(unique_name("freepath").c_str(), nullptr, as_method(&note_free),
                                static_cast<t_atom_long>(size), nullptr, 0);
        class_addmethod(c, as_method(&note_notify), "notify", atomtype_cant, 0);
        class_obexoffset_set(c, k.obex_offset);
        c->tiny = k.tiny ? 1 : 0;
        void* x = object_alloc(c);
        ASSERT_NE(x, nullptr);
        if (k.listens) {
            ASSERT_EQ(object_obex_autostimulate_set(x, 1), 0);
        }
        void* obex_before = k.tiny ? nullptr : object_obex_get(x);

        g_seen = seen{};
        g_store_in_free = k.store_in_free;
        EXPECT_EQ(object_free(x), 0);
        g_store_in_free = false;

        EXPECT_EQ(g_seen.heard, k.heard);
        EXPECT_EQ(g_seen.within, k.within);
        EXPECT_EQ(g_seen.freeing, k.freeing);
        EXPECT_EQ(within_freeobject(), 0);
        EXPECT_EQ(g_seen.obex != nullptr, k.listens || k.store_in_free || obex_before != nullptr);

        // Neither the object nor any obex it had is still live.
        LogCapture log;
        EXPECT_EQ(object_free(x), -2);
        if (g_seen.obex) {
            EXPECT_EQ(object_free(g_seen.obex), -2);
        }
        if (obex_before && obex_before != g_seen.obex) {
            EXPECT_EQ(object_free(obex_before), -2);
        }
    }
}

}  // namespace
