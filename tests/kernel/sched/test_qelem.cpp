// Queue elements on the main and idle queues, and the main-queue pass.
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
#include "sched/qelem_internal.h"
#include "sched/qelem_queue.h"
#include "support/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Atomic because setting an element from another thread can also call the trigger.
std::atomic<int> g_triggers{0};
void count_trigger()
{
    g_triggers.fetch_add(1);
}

std::vector<std::intptr_t> g_ran;
// The argument is a small number passed as a pointer and is never dereferenced; the list thus
// shows the tags in run order.
void record_run(void* arg)
{
    g_ran.push_back(reinterpret_cast<std::intptr_t>(arg));
}

// Reads the main queue's count under its lock, as other threads may be changing it. Idle elements
// are not counted.
long queued()
{
    kiv::sched::queue_lock();
    const long n = kiv::sched::g_main_queue.count;
    kiv::sched::queue_unlock();
    return n;
}

// The main queue with a counting trigger; every test leaves it empty at its default
// throttle.
class MainQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        systhread_init();  // this thread is the main thread
        // Other suites leave elements queued (registering a box class queues the class
        // reference loader's): they run first.
        for (int pass = 0; pass < 100 && queued() > 0; ++pass)
            sched_dequeue();
        ASSERT_EQ(queued(), 0);
        // Installed after the drain, so triggers belonging to other suites' elements are not
        // counted.
        sched_set_triggerscheddequeuemethod(count_trigger);
        g_triggers = 0;
        g_ran.clear();
    }
    // Restores the throttle and re-enables the queue even if a test stopped halfway. Freeing an
    // element also takes it off its queue, so the count checked at the end must be 0.
    void TearDown() override
    {
        sched_setqueuethrottle(100, nullptr);
        sched_disablequeue(0);
        for (t_qelem* q : made_)
            qelem_free(q);
        sched_set_triggerscheddequeuemethod(nullptr);
        kiv::sched::queue_extra_target_flags_set(0);
        EXPECT_EQ(queued(), 0);
    }

    // The fixture frees what it makes here. A test that frees such an element itself must first
    // erase it from the list, or it would be freed twice.
    t_qelem* make(std::intptr_t tag, t_qelem_fn fn = record_run)
    {
        t_qelem* q = qelem_new(reinterpret_cast<void*>(tag), fn);
        made_.push_back(q);
        return q;
    }

    std::vector<t_qelem*> made_;
};

TEST_F(MainQueue, SettingThreeTimesRunsOnce)
{
    t_qelem* q = make(7);
    qelem_set(q);
    qelem_set(q);
    qelem_set(q);
    EXPECT_EQ(g_triggers, 1);  // only the change from empty
    EXPECT_EQ(queued(), 1);
    sched_dequeue();
    EXPECT_THAT(g_ran, ElementsAre(7));
    EXPECT_EQ(g_triggers, 1);  // nothing left: no new trigger
    sched_dequeue();
    EXPECT_THAT(g_ran, ElementsAre(7));
}

TEST_F(MainQueue, FrontMovesOrPutsAtTheHead)
{
    // The queue goes from 4 1 2 3 to 3 4 1 2 when element 3 is moved to the front, then to 2 3 4
    // 1.
    t_qelem* a = make(1);
    t_qelem* b = make(2);
    t_qelem* c = make(3);
    t_qelem* d = make(4);
    qelem_front(d);  // an unset element into an empty queue: set, with a trigger
    EXPECT_EQ(g_triggers, 1);
    qelem_set(a);
    qelem_set(b);
    qelem_set(c);
    qelem_front(c);  // already queued: moved
    qelem_front(b);
    EXPECT_EQ(g_triggers, 1);
    EXPECT_EQ(queued(), 4);
    sched_dequeue();
    EXPECT_THAT(g_ran, ElementsAre(2, 3, 4, 1));
}

TEST_F(MainQueue, FrontOfTheLastElementKeepsTheTailRight)
{
    t_qelem* a = make(1);
    t_qelem* b = make(2);
    t_qelem* c = make(3);
    qelem_set(a);
    qelem_set(b);
    qelem_front(b);  // b was the tail
    // The queue is now 2 1. With a stale tail still pointing at element 2, this one would land in
    // the wrong place or cut element 1 off.
    qelem_set(c);    // must still go to the end
    sched_dequeue();
    EXPECT_THAT(g_ran, ElementsAre(2, 1, 3));
}

TEST_F(MainQueue, UnsetAndFreeTakeElementsOut)
{
    t_qelem* a = make(1);
    t_qelem* b = make(2);
    t_qelem* c = make(3);
    qelem_set(a);
    qelem_set(b);
    qelem_set(c);
    qelem_unset(b);
    qelem_unset(b);  // not set: nothing
    made_.erase(made_.begin());
    qelem_free(a);  // freed while queued
    sched_dequeue();
    EXPECT_THAT(g_ran, ElementsAre(3));
}

TEST_F(MainQueue, ThrottleBoundsOnePassAndAsksForAnother)
{
    // At the default throttle of 100 the passes run 100, 100 and 50 elements. The first set
    // triggers once and each of the two passes that leave work triggers again, which makes 3.
    constexpr int kQueued = 250;
    for (int i = 0; i < kQueued; ++i)
        qelem_set(make(i));
    EXPECT_EQ(g_triggers, 1);

    sched_dequeue();
    EXPECT_EQ(g_ran.size(), 100u);
    EXPECT_EQ(g_ran.back(), 99);
    EXPECT_EQ(g_triggers, 2);
    sched_dequeue();
    EXPECT_EQ(g_triggers, 3);
    sched_dequeue();
    EXPECT_EQ(g_ran.size(), 250u);
    EXPECT_EQ(g_triggers, 3);  // the last pass left nothing
    std::vector<std::intptr_t> want(kQueued);
    for (int i = 0; i < kQueued; ++i)
        want[i] = i;
    EXPECT_THAT(g_ran, ElementsAreArray(want));
}

TEST_F(MainQueue, ThrottleZeroRunsNothingAndAsksAgain)
{
    // A value that no throttle here has, so the check below shows that the old setting was really
    // written.
    long old = -7;
    EXPECT_EQ(sched_setqueuethrottle(0, &old), 100);
    EXPECT_EQ(old, 100);
    qelem_set(make(1));
    // The set gives the first trigger, and each pass adds one because the element is still
    // waiting: 2, 3, 4.
    for (int pass = 1; pass <= 3; ++pass) {
        sched_dequeue();
        EXPECT_TRUE(g_ran.empty());
        EXPECT_EQ(g_triggers, 1 + pass);
    }
    EXPECT_EQ(sched_setqueuethrottle(-1, &old), 0);  // -1 only reads
    EXPECT_EQ(old, 0);
    sched_setqueuethrottle(100, nullptr);
    sched_dequeue();
    EXPECT_THAT(g_ran, ElementsAre(1));
}

TEST_F(MainQueue, DisabledQueueOnlyAsksAgain)
{
    qelem_set(make(1));
    // A pass on a disabled queue must not advance the serial number, although it does ask for
    // another pass.
    const t_atom_long serial = g_kiv_serialno;
    EXPECT_EQ(sched_disablequeue(1), 0);
    sched_dequeue();
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(g_triggers, 2);
    EXPECT_EQ(g_kiv_serialno, serial);
    // The result is the former state: 0 when the queue was disabled above, 1 now that it is
    // enabled again.
    EXPECT_EQ(sched_disablequeue(0), 1);
    sched_dequeue();
    EXPECT_THAT(g_ran, ElementsAre(1));
}

TEST_F(MainQueue, SerialNumberGrowsByOnePerPass)
{
    // Three passes follow: an empty one, one with an element, and one on the system queue. Each
    // adds 1.
    const t_atom_long before = g_kiv_serialno;
    EXPECT_GE(before, 1);
    sched_dequeue();  // empty pass
    qelem_set(make(1));
    sched_dequeue();
    sysqelem_dequeue();  // every queue's pass counts
    EXPECT_EQ(g_kiv_serialno, before + 3);
}

// Sets itself again while it runs: it goes to the tail and does not run twice in a pass.
t_qelem* g_again = nullptr;
int g_again_runs = 0;
void set_again(void*)
{
    ++g_again_runs;
    qelem_set(g_again);
}

TEST_F(MainQueue, ElementSetDuringAPassWaitsForTheNextWhenTheCountIsUsed)
{
    g_again_runs = 0;
    g_again = make(0, set_again);
    qelem_set(g_again);
    // The throttle would allow 100 turns, so a pass that took newly set elements would run this
    // one again and again. One run shows that the pass is limited to what was queued when it
    // began.
    sched_dequeue();
    EXPECT_EQ(g_again_runs, 1);
    EXPECT_EQ(queued(), 1);
    EXPECT_EQ(g_triggers, 3);  // the set into the emptied queue, then work was left
    qelem_unset(g_again);
}

// Starts at -1, so a callback that never ran cannot be taken for an answer of 0 or 1.
long g_inqueue_seen = -1;
void note_inqueue(void*)
{
    g_inqueue_seen = sched_isinqueue();
}

TEST_F(MainQueue, InQueueFlagHoldsOnlyDuringThePassOnTheMainThread)
{
    qelem_set(make(0, note_inqueue));
    EXPECT_EQ(sched_isinqueue(), 0);
    sched_dequeue();
    EXPECT_EQ(g_inqueue_seen, 1);
    EXPECT_EQ(sched_isinqueue(), 0);
}

TEST_F(MainQueue, IdleFormsUseTheIdleQueueOnlyWithTargetFlag0x10)
{
    // Without the flag they are the main-queue operations.
    t_qelem* a = make(1);
    qelem_idleset(a);
    EXPECT_EQ(g_triggers, 1);
    EXPECT_EQ(queued(), 1);
    qelem_idleunset(a);
    EXPECT_EQ(queued(), 0);

    kiv::sched::queue_extra_target_flags_set(0x10);
    t_qelem* b = make(2);
    t_qelem* c = make(3);
    qelem_idleset(b);
    // Goes ahead of the element set just before, so the idle pass runs 3 and then 2.
    qelem_idlefront(c);
    EXPECT_EQ(g_triggers, 1);  // the idle queue never triggers
    EXPECT_EQ(queued(), 0);
    sched_dequeue();
    EXPECT_TRUE(g_ran.empty());
    sched_idledequeue();
    EXPECT_THAT(g_ran, ElementsAre(3, 2));

    qelem_idleset(b);
    // Index 1 is the second element made, the one freed on the next line; erasing it keeps the
    // fixture from freeing it again.
    made_.erase(made_.begin() + 1);
    qelem_idlefree(b);  // freed while on the idle queue
    EXPECT_EQ(sched_idledequeue(), 0);
    EXPECT_THAT(g_ran, ElementsAre(3, 2));
}

// The answer is not simply whether work is left. The third pass empties the queue and still
// answers 1, because it used 12 of its 20 turns, while the second used just 5 and answers 0.
TEST_F(MainQueue, IdlePassAnswersWhetherToRunAgain)
{
    kiv::sched::queue_extra_target_flags_set(0x10);
    sched_setqueuethrottle(20, nullptr);
    for (int i = 0; i < 25; ++i)
        qelem_idleset(make(i));
    EXPECT_EQ(sched_idledequeue(), 1);  // the count ran out with work waiting
    EXPECT_EQ(g_ran.size(), 20u);
    EXPECT_EQ(sched_idledequeue(), 0);  // 15 of 20 turns not needed
    EXPECT_EQ(g_ran.size(), 25u);
    for (int i = 0; i < 12; ++i)
        qelem_idleset(made_[i]);
    EXPECT_EQ(sched_idledequeue(), 1);  // only 8 turns not needed
    EXPECT_EQ(g_ran.size(), 37u);
}

TEST_F(MainQueue, NewElementPublishesTheOwnerSetter)
{
    // Creating an element is what binds the setter to the symbol, so code that knows only the name
    // can find it there.
    make(0);
    EXPECT_EQ(gensym("qelem_setowner")->binding, reinterpret_cast<void*>(&qelem_setowner));
}

TEST_F(MainQueue, PrintQueueListsPositionAndAddress)
{
    kiv::test::LogCapture log;
    t_qelem* a = make(1);
    t_qelem* b = make(2);
    qelem_set(a);
    qelem_set(b);
    sched_printqueue();
    char want0[64], want1[64];
    // The expected line is the position counted from the head, then the element's address in hex
    // without a prefix.
    std::snprintf(want0, sizeof want0, "0: %lx", reinterpret_cast<unsigned long>(a));
    std::snprintf(want1, sizeof want1, "1: %lx", reinterpret_cast<unsigned long>(b));
    EXPECT_TRUE(log.contains(want0)) << want0;
    EXPECT_TRUE(log.contains(want1)) << want1;
    qelem_unset(a);
    qelem_unset(b);
}

// An object that owns queue elements.
struct owner_body {
    object ob;
    void* obex;
};

kivclass* owner_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new(kiv::test::unique_name("qowner").c_str(), nullptr, nullptr,
                                sizeof(owner_body), nullptr, 0);
        // Freeing the owner can purge its elements only because the class says where the obex
        // pointer lies.
        class_obexoffset_set(k, offsetof(owner_body, obex));
        return k;
    }();
    return c;
}

TEST_F(MainQueue, FreeingTheOwnerPurgesItsElements)
{
    void* owner = object_alloc(owner_class());
    void* bystander = object_alloc(owner_class());
    t_qelem* a = make(1);
    t_qelem* b = make(2);
    t_qelem* c = make(3);
    qelem_setowner(a, owner);
    qelem_setowner(b, bystander);
    qelem_setowner(c, owner);
    qelem_set(a);
    qelem_set(b);
    qelem_set(c);
    // The purge takes elements 1 and 3 off the queue but must not free them, since the fixture
    // still holds them and frees them at the end.
    object_free(owner);
    EXPECT_EQ(queued(), 1);
    sched_dequeue();
    EXPECT_THAT(g_ran, ElementsAre(2));
    object_free(bystander);
}

TEST_F(MainQueue, OwnerThatIsNoObjectIsOnlyRecorded)
{
    t_qelem* a = make(1);
    qelem_setowner(a, reinterpret_cast<void*>(0x1000));  // never read
    qelem_set(a);
    sched_dequeue();
    EXPECT_THAT(g_ran, ElementsAre(1));
}

std::atomic<int> g_thread_runs{0};
void count_run(void*)
{
    g_thread_runs.fetch_add(1);
}

TEST_F(MainQueue, ElementsSetFromOtherThreadsRunOnTheMainThread)
{
    g_thread_runs = 0;
    constexpr int kThreads = 4, kElements = 50, kRounds = 20;
    std::vector<t_qelem*> elements;
    // All elements are made here, before any thread starts, because the fixture's list has no
    // lock.
    for (int i = 0; i < kThreads * kElements; ++i)
        elements.push_back(make(i, count_run));
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                for (int i = 0; i < kElements; ++i) {
                    // Each thread works on its own 50 elements, thread 2 on 100 to 149, so threads
                    // compete for the queue but not for an element.
                    t_qelem* q = elements[t * kElements + i];
                    // Tested first, so round 5 unsets although it is odd. The last round, 19,
                    // leaves remainder 1 and is odd, so it ends with every element put at the
                    // front and none unset.
                    if (r % 3 == 2)
                        qelem_unset(q);
                    else if (r % 2)
                        qelem_front(q);
                    else
                        qelem_set(q);
                }
            }
            done.fetch_add(1);
        });
    }
    while (done.load() < kThreads)
        sched_dequeue();
    for (std::thread& t : threads)
        t.join();
    while (queued() > 0)
        sched_dequeue();
    // The exact number depends on timing, as setting an element that is already queued adds no
    // run. The last round still guarantees that some run.
    EXPECT_GT(g_thread_runs.load(), 0);
    EXPECT_EQ(queued(), 0);
}

}  // namespace
