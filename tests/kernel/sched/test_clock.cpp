// Clocks: setting, unsetting, freeing, owners, and clocks that run on the main thread.
#include <gtest/gtest.h>

#include <vector>

#include "kiv/qelem.h"
#include "test_sched_support.h"

namespace {

class Clock : public kiv::test::SchedFixture {};

// Each set puts the clock on the scheduler's list once, and either a poll past its due time or an
// unset takes it off again. That is why the isset checks change between the steps.
TEST_F(Clock, SetUnsetAndTheIntegerForms)
{
    t_clock* c = make_clock(1);
    EXPECT_FALSE(clock_isset_nolock(c));
    clock_unset(c);  // not set: nothing
    clock_set(c, 120);
    EXPECT_TRUE(clock_isset_nolock(c));
    EXPECT_EQ(c->due, 120.0);
    EXPECT_EQ(c->reported, 120.0);
    clock_unset(c);
    EXPECT_FALSE(clock_isset_nolock(c));
    // Time goes far past the 120 of the unset clock: no run shows that it really left the list and
    // was not merely marked as unset.
    poll_at(1000.0);
    EXPECT_TRUE(ran_ids().empty());

    // The offset goes into the due time only: due is 100 + 0.25 = 100.25, while the reported time
    // stays at 100.
    clock_fset2(c, 100.0, 0.25);
    EXPECT_EQ(c->due, 100.25);
    EXPECT_EQ(c->reported, 100.0);
    poll_at(1000.0);
    EXPECT_EQ(ran_ids(), std::vector<int>{1});
    EXPECT_FALSE(clock_isset_nolock(c));
}

TEST_F(Clock, DelaysCountFromThePresentTime)
{
    t_clock* c = make_clock(1);
    double present = 0.0;
    clock_getftime_nocache(&present);
    // The integer form drops the fraction, so 0.5 becomes 0, and it treats a negative delay as 0.
    // The float form keeps -5, which puts the due time in the past. With an offset, 10 + 1.5 gives
    // 11.5.
    const struct {
        double delay;
        bool integer;
        double offset;
        double expected_due;  // from the present time
    } cases[] = {{30.0, true, 0.0, 30.0}, {0.5, true, 0.0, 0.0}, {-5.0, true, 0.0, 0.0},
                 {2.5, false, 0.0, 2.5}, {-5.0, false, 0.0, -5.0}, {10.0, false, 1.5, 11.5}};
    for (const auto& k : cases) {
        if (k.integer)
            clock_delay(c, static_cast<t_atom_long>(k.delay));
        else if (k.offset != 0.0)
            clock_fdelay2(c, k.delay, k.offset);
        else
            clock_fdelay(c, k.delay);
        // The estimate moves in steps of a little over 2 ms at most between the reads.
        EXPECT_NEAR(c->due - present, k.expected_due, 2.5) << k.delay;
        // Both fields come from the same call, so the drift of the present time cancels out and
        // the tolerance can be tiny.
        EXPECT_NEAR(c->due - c->reported, k.offset, 1e-9);
    }
}

TEST_F(Clock, FreeingASetClockTakesItOffTheList)
{
    t_clock* a = clock_new_withscheduler(reinterpret_cast<void*>(1), record_method(), g);
    t_clock* b = make_clock(2);
    clock_fset(a, 10.0);
    clock_fset(b, 20.0);
    freeobject(a);
    // The freed clock was due first and headed the list, so the head must have moved on to the
    // clock due at 20.
    EXPECT_EQ(g->first, b);
    poll_at(100.0);
    EXPECT_EQ(ran_ids(), std::vector<int>{2});
}

TEST_F(Clock, ObjectArgumentsBecomeOwnersWithThePurgeFlag)
{
    void* x = make_owner(false);
    t_clock* c = clock_new(x, record_method());
    EXPECT_EQ(c->owner, x);
    EXPECT_EQ(c->argument, x);
    void* y = make_owner(false);
    clock_setowner(c, y);
    EXPECT_EQ(c->owner, y);
    // The address of a plain int is no object: the clock still takes it as its argument but gets
    // no owner.
    int plain = 0;
    t_clock* d = clock_new(&plain, record_method());
    EXPECT_EQ(d->owner, nullptr);
    freeobject(c);
    freeobject(d);
    freeobject(x);
    freeobject(y);
}

TEST_F(Clock, MainThreadClocksQueueTheirRunInsteadOfCalling)
{
    t_clock* c = make_clock(7);
    clock_set_mainthread(c, 1);
    clock_fset(c, 10.0);
    poll_at(20.0);
    EXPECT_TRUE(ran_ids().empty());
    // The poll has already taken the clock off the list, although its callback still waits for the
    // main-queue pass.
    EXPECT_FALSE(clock_isset_nolock(c));
    sched_dequeue();
    EXPECT_EQ(ran_ids(), std::vector<int>{7});
    sched_dequeue();
    EXPECT_EQ(ran_ids().size(), 1u);
}

TEST_F(Clock, ResettingCancelsAQueuedRunAndUnsettingDoesNot)
{
    // After the poll the clock is off the list, so an unset finds nothing to take off and the
    // queued run stays. A new set withdraws that run, and the new due time of 500 is never polled,
    // which leaves 0 runs.
    const struct {
        const char* name;
        bool reset;  // else unset
        size_t runs;
    } cases[] = {{"reset", true, 0}, {"unset", false, 1}};
    for (const auto& k : cases) {
        reset_scheduler();
        t_clock* c = make_clock(1);
        clock_set_mainthread(c, 1);
        clock_fset(c, 10.0);
        poll_at(20.0);  // queued for the main thread
        if (k.reset)
            clock_fset(c, 500.0);
        else
            clock_unset(c);
        sched_dequeue();
        EXPECT_EQ(ran_ids().size(), k.runs) << k.name;
        clock_unset(c);
    }
}

TEST_F(Clock, FreeingAMainThreadClockDropsItsQueuedRun)
{
    t_clock* c = clock_new_withscheduler(reinterpret_cast<void*>(3), record_method(), g);
    clock_set_mainthread(c, 1);
    clock_fset(c, 10.0);
    poll_at(20.0);
    freeobject(c);
    sched_dequeue();
    EXPECT_TRUE(ran_ids().empty());
}

// The owner's free purges a clock it did not free; a run already queued for the main thread
// must go too, or it is called with the freed owner.
TEST_F(Clock, FreeingTheOwnerDropsAQueuedMainThreadRun)
{
    void* owner = make_owner(false);
    t_clock* c = clock_new_withscheduler(owner, record_method(), g);
    clock_set_mainthread(c, 1);
    clock_fset(c, 10.0);
    poll_at(20.0);  // queued for the main thread
    freeobject(owner);
    sched_dequeue();
    EXPECT_TRUE(ran_ids().empty());
    // The clock outlives its owner: the owner's free detaches it, and the test still has to free
    // it.
    freeobject(c);
}

}  // namespace
