// Reference counts, info-record flags, allocation and the box bindings used from several
// threads at once (run under ThreadSanitizer as well).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kiv/kernel.h"
#include "object_test_support.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"

using kiv::objects::as_method;
using kiv::test::unique_name;

namespace {

// The header comes first, so a pointer to the body is also a pointer to its object. The obex slot
// is found through the offset that counted_class hands to the class.
struct threaded_body {
    object ob;
    void* obex;
};

// Atomic because free methods run on several threads at once. A test that checks the count sets it
// to zero first.
std::atomic<int> g_frees{0};

void count_threaded_free(void*)
{
    g_frees.fetch_add(1);
}

// Makes a new class under a unique name on each call, so tests cannot meet each other's classes.
// The obex offset is set before any object of the class exists.
kivclass* counted_class()
{
    kivclass* c = class_new(unique_name("threads").c_str(), nullptr, as_method(&count_threaded_free), sizeof(threaded_body),
                            nullptr, 0);
    class_obexoffset_set(c, offsetof(threaded_body, obex));
    return c;
}

constexpr int thread_count = 8;

TEST(ObjectThreads, RetainAndReleaseFromManyThreadsFreeOnce)
{
    g_frees = 0;
    void* x = object_alloc(counted_class());
    constexpr int rounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([x] {
            for (int i = 0; i < rounds; ++i) {
                object_retain(x);
                object_release(x);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Each thread pairs its retains with releases, 8 times 2000 pairs in all, so the reference
    // from object_alloc is still held and nothing may have been freed.
    EXPECT_EQ(g_frees.load(), 0);
    EXPECT_EQ(object_isnogood(x), 0);
    // Drops that last reference. The free method runs inside this call, so the count can be read
    // straight after it.
    object_release(x);
    EXPECT_EQ(g_frees.load(), 1);
}

// Bits set by different threads (clock ownership, registration) are never lost.
TEST(ObjectThreads, InfoFlagsSetConcurrentlyAreAllKept)
{
    void* x = object_alloc(counted_class());
    kiv::objects::obex_info* info = kiv::objects::object_obex_info(x);
    ASSERT_NE(info, nullptr);
    const t_atom_ulong bits[] = {0x1, 0x2, 0x4, 0x10, 0x20, 0x100, 0x200, 0x400};
    std::vector<std::thread> threads;
    for (t_atom_ulong bit : bits) {
        threads.emplace_back([info, bit] {
            for (int i = 0; i < 1000; ++i) {
                // The clear in the middle makes the other threads' updates overlap with changes in
                // both directions. Ending on a set leaves this thread's own bit on.
                kiv::objects::obex_flags_set(info, bit);
                kiv::objects::obex_flags_clear(info, bit);
                kiv::objects::obex_flags_set(info, bit);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // The sum of the eight bits: 0x7 from the first three, 0x30 from the next two, 0x700 from the
    // last three. Equality also demands that no other flag is on.
    EXPECT_EQ(kiv::objects::obex_flags_get(info), 0x737u);
    object_free(x);
}

TEST(ObjectThreads, AllocateAndFreeOnManyThreads)
{
    kivclass* c = counted_class();
    g_frees = 0;
    constexpr int per_thread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([c] {
            for (int i = 0; i < per_thread; ++i) {
                void* x = object_alloc(c);
                // Gives the object stored data under a symbol that all threads look up at once, so
                // that the free has more than a bare body to deal with.
                object_obex_storelong(x, gensym("n"), i);
                object_obex_notify_get(x);
                object_free(x);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(g_frees.load(), thread_count * per_thread);
}

// Box-class objects made on several threads while the fresh-box mark is set again and again:
// each mark is taken by one object, and every object records the bound patcher.
TEST(ObjectThreads, EachFreshBoxMarkIsTakenByOneObject)
{
    kivclass* c = counted_class();
    c->flags |= CLASS_FLAG_BOX;
    symbol* s_patcher = gensym("#P");
    symbol* s_box = gensym("#B");
    // The main thread writes this binding while allocations on the workers use it, so it is
    // reached through an atomic reference.
    std::atomic_ref<void*> fresh(gensym("##fresh_#B##")->binding);
    // Their addresses serve as distinct pointers to compare with; the values are not used.
    int patcher = 0, box = 0, marker = 0;
    std::atomic_ref<void*>(s_patcher->binding).store(&patcher);
    std::atomic_ref<void*>(s_box->binding).store(&box);
    std::atomic<bool> stop{false};
    std::atomic<int> took{0}, without_patcher{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                void* x = object_alloc(c);
                void* value = nullptr;
                if (object_obex_lookup(x, s_box, &value) == 0 && value == &box)
                    took.fetch_add(1);
                if (object_obex_lookup(x, s_patcher, &value) != 0 || value != &patcher)
                    without_patcher.fetch_add(1);
                object_free(x);
            }
        });
    }
    constexpr int marks = 200;
    int set = 0;
    // The next mark is set only after the last one was seen to be gone, so no mark overwrites
    // another and the number taken must equal the number set. The ten-second limit turns an
    // untaken mark into a failed check instead of a hang.
    for (; set < marks; ++set) {
        fresh.store(&marker);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (fresh.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        if (fresh.load())
            break;
    }
    // The workers must end before the bindings are cleared, or an object made in between would
    // count as lacking its patcher. Clearing matters because the bindings point at locals of this
    // test.
    stop = true;
    for (auto& t : threads)
        t.join();
    fresh.store(nullptr);
    std::atomic_ref<void*>(s_patcher->binding).store(nullptr);
    std::atomic_ref<void*>(s_box->binding).store(nullptr);
    EXPECT_EQ(set, marks) << "a mark was never taken";
    EXPECT_EQ(took.load(), set);
    EXPECT_EQ(without_patcher.load(), 0);
}

}  // namespace
