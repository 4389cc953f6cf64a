// Pointers kept after their object was freed (a recorded box, a symbol's binding) are
// refused without being read. The freed objects are large, so that their memory is released
// to the system allocator and stays poisoned under AddressSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kiv/kernel.h"
#include "object_test_support.h"
#include "classes/method_call.h"
#include "support/atoms.h"
#include "test_dispatch_support.h"

namespace {

using kiv::objects::as_method;
using kiv::test::S;
using kiv::test::unique_name;

struct large {
    object ob;
    char payload[16384];
};

struct stale_holder {
    object ob;
    long taken;
};

void* stale_holder_take(stale_holder* x, void*)
{
    ++x->taken;
    return nullptr;
}

kivclass* large_class()
{
    static kivclass* const c = [] {
        kivclass* made = class_new("stale_large", nullptr, nullptr, sizeof(large), nullptr, 0);
        class_addmethod(made, as_method(&stale_holder_take), "bang", 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

kivclass* stale_holder_class()
{
    static kivclass* const c = [] {
        kivclass* made = class_new("stale_holder", nullptr, nullptr, sizeof(stale_holder), nullptr, 0);
        class_addmethod(made, as_method(&stale_holder_take), "take", atomtype_object, 0);
        class_register(gensym("box"), made);
        return made;
    }();
    return c;
}

using StalePointers = kiv::test::PostRecorderTest;

// A link stored before the free is cleared by it (no box: refused quietly); the address of the
// freed box stored afterwards is refused with a warning.
TEST_F(StalePointers, SendboxToAFreedBoxIsRefused)
{
    for (const bool stored_after_free : {false, true}) {
        SCOPED_TRACE(stored_after_free ? "stored after the free" : "stored before the free");
        posts.clear();
        void* x = object_alloc(stale_holder_class());
        void* box = object_alloc(large_class());
        if (!stored_after_free) {
            ASSERT_EQ(object_obex_store(x, gensym("#B"), box), 0);
        }
        object_free(box);
        if (stored_after_free) {
            ASSERT_EQ(object_obex_store(x, gensym("#B"), box), 0);
        }

        std::vector<atom> av = {S("bang")};
        EXPECT_EQ(object_sendbox(x, gensym("sendbox"), 1, av.data()), -1);
        EXPECT_EQ(posts.has(POST_KIND_WARNING, "method bang called on invalid object"), stored_after_free);
        object_free(x);
    }
}

TEST_F(StalePointers, TypedArgumentBoundToAFreedObjectIsRefused)
{
    auto x = static_cast<stale_holder*>(object_alloc(stale_holder_class()));
    symbol* name = gensym(unique_name("bound_then_freed").c_str());
    void* bound = object_alloc(large_class());
    name->binding = bound;
    object_free(bound);

    std::vector<atom> av = {S(name->name)};
    typedmess(x, gensym("take"), 1, av.data());
    EXPECT_EQ(x->taken, 0);
    EXPECT_TRUE(posts.has(POST_KIND_BUG, std::string(name->name) + ": garbage object"));
    name->binding = nullptr;
    object_free(x);
}

// x's "#B" as the obex holds it now.
void* box_of(void* x)
{
    void* now = &now;
    EXPECT_EQ(object_obex_lookup(x, gensym("#B"), &now), 0);
    return now;
}

// Several objects linked to one box, some freed or moved to another box before it goes: the
// box's free clears the links still pointing to it and no other. The box may itself be in a
// box and bound to a name; freeing the outer box afterwards must not touch the freed one.
TEST_F(StalePointers, FreeingABoxClearsTheLinksOfEveryObjectStillInIt)
{
    struct Case {
        const char* name;
        int objects;
        int freed_first;  // the first ones, freed before the box
        int moved;        // the next ones, moved to another box before the box goes
        bool nested;      // the box is in a box and bound to a name
    };
    const Case cases[] = {
        {"one object", 1, 0, 0, false},
        {"several objects", 5, 0, 0, false},
        {"some freed before the box", 5, 2, 0, false},
        {"all freed before the box", 3, 3, 0, false},
        {"some moved to another box", 5, 0, 2, false},
        {"nested and bound, objects freed and moved", 4, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* box = object_alloc(large_class());
        void* other = object_alloc(large_class());
        void* outer = object_alloc(large_class());
        symbol* name = gensym(unique_name("bound_box").c_str());
        if (c.nested) {
            ASSERT_EQ(object_obex_store(box, gensym("#B"), outer), 0);
            name->binding = box;
            auto user = static_cast<stale_holder*>(object_alloc(stale_holder_class()));
            std::vector<atom> av = {S(name->name)};
            typedmess(user, gensym("take"), 1, av.data());
            EXPECT_EQ(user->taken, 1);
            object_free(user);
        }
        std::vector<void*> in(static_cast<size_t>(c.objects));
        for (void*& x : in) {
            x = object_alloc(stale_holder_class());
            ASSERT_EQ(object_obex_store(x, gensym("#B"), box), 0);
        }
        const auto moved = [&](int i) { return i >= c.freed_first && i < c.freed_first + c.moved; };
        for (int i = 0; i < c.objects; ++i) {
            if (i < c.freed_first) {
                object_free(in[static_cast<size_t>(i)]);
            } else if (moved(i)) {
                ASSERT_EQ(object_obex_store(in[static_cast<size_t>(i)], gensym("#B"), other), 0);
            }
        }
        object_free(box);
        EXPECT_EQ(name->binding, nullptr);
        for (int i = c.freed_first; i < c.objects; ++i)
            EXPECT_EQ(box_of(in[static_cast<size_t>(i)]), moved(i) ? other : nullptr) << "object " << i;
        object_free(other);
        object_free(outer);
        for (int i = c.freed_first; i < c.objects; ++i) {
            EXPECT_EQ(box_of(in[static_cast<size_t>(i)]), nullptr) << "object " << i;
            object_free(in[static_cast<size_t>(i)]);
        }
        name->binding = nullptr;
    }
}

// Threads make boxes with objects in them and free them in either order, and link objects to
// one shared box and free them, all at once: every link left to a freed box is cleared.
TEST_F(StalePointers, BoxesFreedOnSeveralThreadsClearTheirLinks)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 400;
    constexpr int kInBox = 3;
    kivclass* const box_class = large_class();
    kivclass* const object_class = stale_holder_class();
    void* shared = object_alloc(box_class);
    std::vector<void*> kept(kThreads);
    std::atomic<long> stale{0};
    auto work = [&](int t) {
        kept[static_cast<size_t>(t)] = object_alloc(object_class);
        object_obex_store(kept[static_cast<size_t>(t)], gensym("#B"), shared);
        for (int r = 0; r < kRounds; ++r) {
            void* box = object_alloc(box_class);
            void* in[kInBox];
            for (void*& x : in) {
                x = object_alloc(object_class);
                object_obex_store(x, gensym("#B"), box);
            }
            void* passing = object_alloc(object_class);
            object_obex_store(passing, gensym("#B"), shared);
            const int freed_first = (r + t) % (kInBox + 1);
            for (int i = 0; i < freed_first; ++i)
                object_free(in[i]);
            if (freed_first < kInBox && r % 2)
                object_obex_store(in[freed_first], gensym("#B"), shared);
            object_free(box);
            object_free(passing);
            for (int i = freed_first; i < kInBox; ++i) {
                void* now = &now;
                object_obex_lookup(in[i], gensym("#B"), &now);
                if (now != (i == freed_first && r % 2 ? shared : nullptr))
                    ++stale;
                object_free(in[i]);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(work, t);
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(stale.load(), 0);
    object_free(shared);
    for (void* x : kept) {
        EXPECT_EQ(box_of(x), nullptr);
        object_free(x);
    }
}

}  // namespace
