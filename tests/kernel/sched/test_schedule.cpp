// Delayed calls, schedule queues and main-thread clocks, driven by polls at chosen times.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kiv/qelem.h"
#include "kiv/schedule.h"
#include "sched/qelem_queue.h"
#include "test_sched_support.h"
#include "support/atoms.h"

namespace {

using kiv::objects::as_method;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One delivery as the callback saw it. record_scheduled fills it and copies the argument values
// out, so a test can compare them after the argument list itself is gone, and on_main_thread keeps
// the answer from the moment of the call.
struct ScheduledCall {
    void* target;
    symbol* selector;
    std::vector<t_atom_long> values;
    bool on_main_thread;
};
// Held for each access to g_scheduled_calls, because the poll that runs a callback may be made on
// a thread other than the one reading the list.
std::mutex g_calls_lock;
std::vector<ScheduledCall> g_scheduled_calls;

// Reads each argument as an integer without looking at its type, so the tests pass long atoms:
// L(1), L(2) is recorded as {1, 2}. The record is built before the lock is taken, which keeps the
// locked part to the push.
void record_scheduled(void* target, symbol* s, short ac, atom* av)
{
    ScheduledCall c{target, s, {}, systhread_ismainthread() != 0};
    for (short i = 0; i < ac; ++i)
        c.values.push_back(av[i].a_w.w_long);
    std::lock_guard<std::mutex> hold(g_calls_lock);
    g_scheduled_calls.push_back(c);
}
const method kRecordScheduled = as_method(&record_scheduled);

// Returns a copy made under the lock, so each use in an expectation is a new snapshot and none
// holds the lock while a poll runs.
std::vector<ScheduledCall> calls()
{
    std::lock_guard<std::mutex> hold(g_calls_lock);
    return g_scheduled_calls;
}

// The count covers the whole main queue, not just delayed calls, so an entry left over from
// elsewhere would show up here too.
long scheduled_main_queued()
{
    kiv::sched::queue_lock();
    const long n = kiv::sched::g_main_queue.count;
    kiv::sched::queue_unlock();
    return n;
}

class Schedule : public kiv::test::SchedFixture {
protected:
    void SetUp() override
    {
        SchedFixture::SetUp();
        std::lock_guard<std::mutex> hold(g_calls_lock);
        g_scheduled_calls.clear();
    }
    // The main queue is drained before the base fixture resets the scheduler, since a leftover
    // entry would be counted by the next test. Draining may still record calls, which is why SetUp
    // clears the list again.
    void TearDown() override
    {
        sched_dequeue();
        EXPECT_EQ(scheduled_main_queued(), 0);
        SchedFixture::TearDown();
    }

    // Polls at the present time plus dt (the present as a delay counts it).
    void poll_after(double dt)
    {
        double now = 0.0;
        clock_getftime_nocache(&now);
        // The time handed to the poll is simply made up, so a dt of 100 makes a 100 ms delay fall
        // due without any waiting.
        poll_at(now + dt);
    }
};

TEST_F(Schedule, PastTimeRunsAtTheNextPoll)
{
    // Moves the scheduler to 1000 first, so that the absolute time 500 given below already lies in
    // the past.
    poll_at(1000.0);
    void* target = make_owner(false);
    atom av[2] = {kiv::test::L(1), kiv::test::L(2)};
    ASSERT_NE(schedule(target, kRecordScheduled, 500, gensym("late"), 2, av), nullptr);
    av[0] = kiv::test::L(-1);  // the call holds its own copy
    EXPECT_EQ(count_global_clocks(), 1);
    poll_after(0.0);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].target, target);
    EXPECT_EQ(calls()[0].selector, gensym("late"));
    EXPECT_THAT(calls()[0].values, ElementsAre(1, 2));
    EXPECT_EQ(count_global_clocks(), 0);
    object_free(target);
}

TEST_F(Schedule, DelayFormsWaitTheirDelay)
{
    struct Case {
        const char* name;
        void* (*start)(void* target);
    };
    const Case cases[] = {
        {"schedule", [](void* t) { double now = 0; clock_getftime(&now);
                                   // The cast drops the fraction, so this due time can fall up to
                                   // a millisecond short of the full 100. The first poll at 50
                                   // leaves ample room for that.
                                   return schedule(t, kRecordScheduled, t_atom_long(now) + 100, nullptr, 0, nullptr); }},
        {"schedulef", [](void* t) { double now = 0; clock_getftime(&now);
                                    return schedulef(t, kRecordScheduled, now + 100.0, nullptr, 0, nullptr); }},
        {"schedule_delay", [](void* t) { return schedule_delay(t, kRecordScheduled, 100, nullptr, 0, nullptr); }},
        {"schedule_fdelay", [](void* t) { return schedule_fdelay(t, kRecordScheduled, 100.0, nullptr, 0, nullptr); }},
    };
    poll_at(2000.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope releases the lock before the polls below. record_scheduled takes the
            // same non-recursive mutex, so polling with it held would deadlock.
            std::lock_guard<std::mutex> hold(g_calls_lock);
            g_scheduled_calls.clear();
        }
        double base = 0.0;
        clock_getftime_nocache(&base);  // the delay counts from here or a little later
        ASSERT_NE(c.start(nullptr), nullptr);
        poll_at(base + 50.0);
        EXPECT_THAT(calls(), IsEmpty());
        // The delay of 100 counts from a moment slightly after base, so the second poll goes far
        // beyond base + 100 to be late enough on a slow machine too.
        poll_at(base + 1000.0);
        EXPECT_EQ(calls().size(), 1u);
        EXPECT_EQ(count_global_clocks(), 0);
    }
}

TEST_F(Schedule, FreeingTheTargetDropsItsDelayedCalls)
{
    poll_at(3000.0);
    void* doomed = make_owner(false);
    void* kept = make_owner(true);
    atom a = kiv::test::L(7);
    schedule_delay(doomed, kRecordScheduled, 10, nullptr, 1, &a);
    schedule_fdefer(doomed, kRecordScheduled, 20.0, nullptr, 1, &a);
    schedule_delay(kept, kRecordScheduled, 10, nullptr, 1, &a);
    // Three clocks are pending here, two of them for doomed, one per kind of call. Freeing it must
    // leave just the one for kept.
    object_free(doomed);
    EXPECT_EQ(count_global_clocks(), 1);
    // 100 ms is past all three delays (10, 20 and 10), so a call that had survived its target
    // would be recorded as well.
    poll_after(100.0);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].target, kept);
    object_free(kept);
}

TEST_F(Schedule, DeferredFormRunsOnTheMainThread)
{
    poll_at(4000.0);
    void* target = make_owner(false);
    atom a = kiv::test::L(3);
    schedule_defer(target, kRecordScheduled, 0, gensym("d"), 1, &a);
    schedule_defer(target, kRecordScheduled, -5, gensym("d"), 1, &a);  // negative counts as 0

    // Polled on another thread (as the timer thread does), the call goes to the main queue.
    double t = 0.0;
    clock_getftime_nocache(&t);
    t += 1.0;
    // The lambda owns a mutable copy of t because sched_takepoll wants a pointer to it. The join
    // that follows makes sure the poll has ended before the queue is counted.
    std::thread timer([t]() mutable { sched_takepoll(0, &t); });
    timer.join();
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_EQ(scheduled_main_queued(), 2);
    sched_dequeue();
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_TRUE(calls()[0].on_main_thread);
    EXPECT_THAT(calls()[0].values, ElementsAre(3));

    // Polled on the main thread, it runs at once.
    schedule_fdefer(target, kRecordScheduled, 0.0, gensym("d"), 1, &a);
    // Two calls were recorded by the dequeue above, so a size of 3 right after this poll means the
    // new one did not wait in the main queue.
    poll_after(1.0);
    EXPECT_EQ(calls().size(), 3u);
    EXPECT_EQ(scheduled_main_queued(), 0);
    object_free(target);
}

// ---- schedule queues ----

std::vector<std::intptr_t> g_values;
// The owner 0x5 is a mere tag that is compared and never dereferenced. g_values has no lock, so
// deliveries must not overlap.
void take_value(void* owner, void* value)
{
    EXPECT_EQ(owner, reinterpret_cast<void*>(0x5));
    g_values.push_back(reinterpret_cast<std::intptr_t>(value));
}

TEST_F(Schedule, QueueHandsAllValuesOnInOneRunAndRefusesTheThirtyThird)
{
    g_values.clear();
    t_schedule_queue* q = schedule_queue_new(reinterpret_cast<void*>(0x5), take_value);
    ASSERT_NE(q, nullptr);
    std::vector<std::intptr_t> want;
    for (std::intptr_t v = 1; v <= 32; ++v) {
        ASSERT_EQ(schedule_queue(q, reinterpret_cast<void*>(v)), 0);
        want.push_back(v);
    }
    EXPECT_EQ(schedule_queue(q, reinterpret_cast<void*>(33)), -1);
    // All 32 accepted values share a single clock, and the list compared after the poll shows that
    // the refused 33 left no trace.
    EXPECT_EQ(count_global_clocks(), 1);
    poll_after(1.0);
    EXPECT_THAT(g_values, ElementsAreArray(want));

    EXPECT_EQ(schedule_queue(q, reinterpret_cast<void*>(40)), 0);  // room again
    EXPECT_EQ(schedule_queue(q, reinterpret_cast<void*>(41)), 0);
    // Cleared after queueing 40 and 41 but before the free, so that whatever arrives next was
    // delivered by object_free itself, without a poll.
    g_values.clear();
    object_free(q);  // hands on what is left
    EXPECT_THAT(g_values, ElementsAre(40, 41));
    EXPECT_EQ(count_global_clocks(), 0);
}

TEST_F(Schedule, QueueFedFromAnotherThreadDeliversEveryValueInOrder)
{
    g_values.clear();
    t_schedule_queue* q = schedule_queue_new(reinterpret_cast<void*>(0x5), take_value);
    constexpr std::intptr_t kCount = 2000;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        // v moves on only when the queue accepts it, so a refused value is tried again and no gap
        // or reordering can come from the producer. With 2000 values and room for 32, it depends
        // on the polls below to make progress.
        for (std::intptr_t v = 0; v < kCount;) {
            if (schedule_queue(q, reinterpret_cast<void*>(v)) == 0)
                ++v;
            else
                std::this_thread::yield();
        }
        done = true;
    });
    while (!done)
        poll_after(1.0);
    producer.join();
    // done is set after the last value was accepted, not after it was delivered, so the loop can
    // end with values still queued. This poll collects them.
    poll_after(1.0);
    ASSERT_EQ(g_values.size(), std::size_t(kCount));
    for (std::intptr_t v = 0; v < kCount; ++v)
        ASSERT_EQ(g_values[std::size_t(v)], v);
    object_free(q);
}

// ---- main-thread clocks ----

TEST_F(Schedule, MainThreadClockRunsFromTheMainQueue)
{
    t_clock* c = make_clock(9);
    clock_set_mainthread(c, 1);
    void* element = c->mainthread_element;
    ASSERT_NE(element, nullptr);
    clock_set_mainthread(c, 1);  // has one: kept
    EXPECT_EQ(c->mainthread_element, element);

    // With the main-thread element in place, the poll merely moves the due clock to the main
    // queue. Its callback runs in sched_dequeue.
    clock_fdelay(c, 0.0);
    poll_after(1.0);
    EXPECT_TRUE(ran_ids().empty());
    EXPECT_EQ(scheduled_main_queued(), 1);
    sched_dequeue();
    EXPECT_EQ(ran_ids(), std::vector<int>{9});

    clock_set_mainthread(c, 0);
    EXPECT_EQ(c->mainthread_element, nullptr);
    // Without the element the same clock runs inside the poll, so the second 9 appears with no
    // dequeue.
    clock_fdelay(c, 0.0);
    poll_after(1.0);
    EXPECT_EQ(ran_ids(), (std::vector<int>{9, 9}));
    EXPECT_EQ(scheduled_main_queued(), 0);
}

}  // namespace
