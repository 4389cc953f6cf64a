// Deferred calls: immediate on the main thread, queued elsewhere, purged with their target.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "kernel/objects/object_test_support.h"
#include "kiv/kernel.h"
#include "kiv/qelem.h"
#include "classes/method_call.h"
#include "sched/qelem_internal.h"
#include "sched/qelem_queue.h"
#include "support/atoms.h"

namespace {

using kiv::objects::as_method;
using ::testing::ElementsAre;

// One call as the callback saw it. The values are copied out because the atoms passed in need not
// outlive the call.
struct Call {
    void* target;
    symbol* selector;
    std::vector<t_atom_long> values;
    bool on_main_thread;
};
// A plain vector without a lock: the callback that fills it runs on the main thread, even for
// calls deferred by another thread.
std::vector<Call> g_calls;

void record(void* target, symbol* s, short ac, atom* av)
{
    // The thread is noted inside the callback, since a later check could not tell where the call
    // ran.
    Call c{target, s, {}, systhread_ismainthread() != 0};
    for (short i = 0; i < ac; ++i)
        c.values.push_back(av[i].a_w.w_long);
    g_calls.push_back(c);
}
const method kRecord = as_method(&record);

// Joins the arguments of the recorded calls in call order, so one comparison checks both which
// calls ran and in what order.
std::vector<t_atom_long> values_called()
{
    std::vector<t_atom_long> v;
    for (const Call& c : g_calls)
        v.insert(v.end(), c.values.begin(), c.values.end());
    return v;
}

// Adds the main and idle counts under one hold of the lock, so an element cannot change either
// count between the two reads. Calls on the system queue are not included.
long main_queued()
{
    kiv::sched::queue_lock();
    const long n = kiv::sched::g_main_queue.count + kiv::sched::g_idle_queue.count;
    kiv::sched::queue_unlock();
    return n;
}

void run_every_queue()
{
    sched_dequeue();
    sched_idledequeue();
    sysqelem_dequeue();
}

// The object header comes first, so a pointer to the body is also a pointer to the object.
struct target_body {
    object ob;
    void* obex;
};
struct tiny_body {
    object_tiny ob;
    t_atom_long value;
};

kivclass* target_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new(kiv::test::unique_name("dtarget").c_str(), nullptr, nullptr,
                                sizeof(target_body), nullptr, 0);
        // Tells the class where the obex pointer lies. Objects of this class can then have their
        // queued calls purged when they are freed, which the tiny class below cannot.
        class_obexoffset_set(k, offsetof(target_body, obex));
        return k;
    }();
    return c;
}

kivclass* tiny_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new(kiv::test::unique_name("dtiny").c_str(), nullptr, nullptr,
                                sizeof(tiny_body), nullptr, 0);
        // Set inside the initializer, so no object can be allocated from the class before it is
        // marked tiny.
        k->tiny = 1;
        return k;
    }();
    return c;
}

class Deferral : public ::testing::Test {
protected:
    void SetUp() override
    {
        systhread_init();  // this thread is the main thread
        defer_init();
        sysqelem_initclass();
        // Other suites leave elements queued (registering a box class queues the class
        // reference loader's): they run first.
        for (int pass = 0; pass < 100 && main_queued() > 0; ++pass)
            run_every_queue();
        // The drain stops after 100 passes even if elements keep queuing themselves. Failing here
        // skips the test body, whose counts would be wrong with leftovers in the queue.
        ASSERT_EQ(main_queued(), 0);
        // Cleared after the drain, so nothing that ran during it counts for the test.
        g_calls.clear();
    }
    void TearDown() override
    {
        run_every_queue();
        // Undoes the 0x10 that some tests set, or the next test's idle-priority calls could go to
        // the idle queue.
        kiv::sched::queue_extra_target_flags_set(0);
        EXPECT_EQ(main_queued(), 0);
    }
};

TEST_F(Deferral, OnTheMainThreadTheCallIsImmediate)
{
    atom av[2] = {kiv::test::L(1), kiv::test::L(2)};
    symbol* s = gensym("go");
    // A null result means that the call was made at once; a queued call gives a non-null result,
    // which the other tests check.
    EXPECT_EQ(defer(nullptr, kRecord, s, 2, av), nullptr);
    EXPECT_EQ(defer_medium(nullptr, kRecord, s, 1, av), nullptr);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].selector, s);
    EXPECT_THAT(g_calls[0].values, ElementsAre(1, 2));
    EXPECT_THAT(g_calls[1].values, ElementsAre(1));
    EXPECT_EQ(main_queued(), 0);
}

TEST_F(Deferral, FromAnotherThreadTheCallWaitsWithACopyOfItsArguments)
{
    void* target = object_alloc(target_class());
    void* queued_call = nullptr;
    void* medium_call = nullptr;
    std::thread t([&] {
        atom av[3] = {kiv::test::L(10), kiv::test::L(20), kiv::test::L(30)};
        queued_call = defer(target, kRecord, gensym("later"), 3, av);
        av[0] = kiv::test::L(-1);  // changed after the call: the copy keeps 10
        medium_call = defer_medium(target, kRecord, gensym("later"), 1, av);
    });
    // Once joined, the thread's argument array is gone, so the calls run below can only use
    // copies. The join also makes the two results readable here.
    t.join();
    EXPECT_NE(queued_call, nullptr);
    EXPECT_NE(medium_call, nullptr);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(main_queued(), 2);

    sched_dequeue();
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].target, target);
    EXPECT_TRUE(g_calls[0].on_main_thread);
    EXPECT_THAT(g_calls[0].values, ElementsAre(10, 20, 30));
    EXPECT_THAT(g_calls[1].values, ElementsAre(-1));
    // Freed after the pass, because freeing the target earlier would purge the calls under test.
    object_free(target);
}

TEST_F(Deferral, LowAlwaysQueuesAndFrontGoesFirst)
{
    atom a = kiv::test::L(1), b = kiv::test::L(2), c = kiv::test::L(3);
    EXPECT_NE(defer_low(nullptr, kRecord, nullptr, 1, &a), nullptr);
    EXPECT_NE(defer_low(nullptr, kRecord, nullptr, 1, &b), nullptr);
    EXPECT_NE(defer_front(nullptr, kRecord, nullptr, 1, &c), nullptr);
    EXPECT_TRUE(g_calls.empty());
    sched_dequeue();
    // The first two calls go to the tail in order and the front call goes ahead of them: 1, then 1
    // 2, then 3 1 2.
    EXPECT_THAT(values_called(), ElementsAre(3, 1, 2));
}

TEST_F(Deferral, SystemCallsRunOnlyInTheSystemPass)
{
    atom a = kiv::test::L(4);
    EXPECT_NE(defer_sys_low(nullptr, kRecord, nullptr, 1, &a), nullptr);
    sched_dequeue();
    EXPECT_TRUE(g_calls.empty());
    sysqelem_dequeue();
    EXPECT_THAT(values_called(), ElementsAre(4));
}

TEST_F(Deferral, IdlePriorityFrontUsesTheIdleQueueWhenTheHostRunsIt)
{
    // With flag 0x10 set, a front call with this selector goes to the idle queue, so the main pass
    // below runs only the low call.
    kiv::sched::queue_extra_target_flags_set(0x10);
    atom a = kiv::test::L(1), b = kiv::test::L(2);
    defer_front(nullptr, kRecord, gensym("idlepriority"), 1, &a);
    defer_low(nullptr, kRecord, gensym("idlepriority"), 1, &b);  // low stays on the main queue
    sched_dequeue();
    EXPECT_THAT(values_called(), ElementsAre(2));
    sched_idledequeue();
    EXPECT_THAT(values_called(), ElementsAre(2, 1));
}

// Every way of deferring, each purged from its queue when the target is freed.
struct PurgeCase {
    const char* name;
    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    void* (*queue_call)(void* target, atom* av);
    // Sets target flag 0x10 for the case, without which the idle-priority front call would not use
    // the idle queue.
    bool idle_host;
};

const PurgeCase kPurgeCases[] = {
    {"low", [](void* t, atom* av) { return defer_low(t, kRecord, gensym("x"), 1, av); }, false},
    {"front", [](void* t, atom* av) { return defer_front(t, kRecord, gensym("x"), 1, av); }, false},
    {"low idlepriority",
     [](void* t, atom* av) { return defer_low(t, kRecord, gensym("idlepriority"), 1, av); }, false},
    {"front idlepriority, idle queue",
     [](void* t, atom* av) { return defer_front(t, kRecord, gensym("idlepriority"), 1, av); }, true},
    {"system", [](void* t, atom* av) { return defer_sys_low(t, kRecord, gensym("x"), 1, av); }, false},
};

TEST_F(Deferral, FreeingTheTargetPurgesItsCallsFromEveryQueue)
{
    for (const PurgeCase& c : kPurgeCases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        // Set in both directions, since the flag of the preceding case would otherwise carry over.
        kiv::sched::queue_extra_target_flags_set(c.idle_host ? 0x10 : 0);
        void* doomed = object_alloc(target_class());
        void* kept = object_alloc(target_class());
        // The doomed target's call carries 1 and the other's carries 2. Seeing just 2 afterwards
        // shows that the purge took the one call and spared its neighbour in the same queue.
        atom gone = kiv::test::L(1), stays = kiv::test::L(2);
        ASSERT_NE(c.queue_call(doomed, &gone), nullptr);
        ASSERT_NE(c.queue_call(kept, &stays), nullptr);
        object_free(doomed);
        run_every_queue();
        EXPECT_THAT(values_called(), ElementsAre(2));
        EXPECT_EQ(main_queued(), 0);
        object_free(kept);
    }
}

TEST_F(Deferral, CallToAFreedTargetWithoutPurgeIsDropped)
{
    // A tiny object has no obex, so nothing purges its calls; the call finds it gone.
    void* tiny = object_alloc(tiny_class());
    atom a = kiv::test::L(1);
    defer_low(tiny, kRecord, nullptr, 1, &a);
    object_free(tiny);
    sched_dequeue();
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Deferral, TargetThatIsNoObjectIsNeverCalledFromTheQueue)
{
    atom a = kiv::test::L(1);
    defer_low(reinterpret_cast<void*>(0x1000), kRecord, nullptr, 1, &a);  // never read
    sched_dequeue();
    EXPECT_TRUE(g_calls.empty());
}

std::atomic<int> g_counted{0};
void count(void*, symbol*, short ac, atom* av)
{
    g_counted.fetch_add(ac ? int(av[0].a_w.w_long) : 0);
}

TEST_F(Deferral, ManyThreadsDeferWhileTheMainThreadRunsPasses)
{
    g_counted = 0;
    constexpr int kThreads = 4, kCalls = 500;
    void* target = object_alloc(target_class());
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // One atom serves all the calls of a thread, as each deferred call keeps its own copy.
            atom one = kiv::test::L(1);
            for (int i = 0; i < kCalls; ++i)
                defer_low(target, as_method(&count), nullptr, 1, &one);
            done.fetch_add(1);
        });
    }
    // Passes run while the threads are still adding, so queuing and dequeuing really overlap.
    while (done.load() < kThreads)
        sched_dequeue();
    for (std::thread& t : threads)
        t.join();
    // Nothing is added after the joins, but one pass may leave calls behind, so passes repeat
    // until the queues are empty. The total must then be 4 * 500 = 2000, with no call lost or run
    // twice.
    while (main_queued() > 0)
        sched_dequeue();
    EXPECT_EQ(g_counted.load(), kThreads * kCalls);
    // Must come after the drain: freeing the target would drop the calls still waiting.
    object_free(target);
}

}  // namespace
