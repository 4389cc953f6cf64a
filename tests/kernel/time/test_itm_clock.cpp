// Timebase clocks: firing at tick positions, passes, seeks, permanent clocks, event lists,
// the dump, and clocks that outlive their timebase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/itmclock.h"
#include "kiv/sysmem.h"
#include "support/log_capture.h"
#include "time_fixture.h"

namespace {

// One task call, appended by record() in the order the calls happen. Position and scheduler time
// are both read inside the task, so a test can tell a clock run at its exact tick from one run
// early with a neighbour.
struct Fired {
    int id;
    double ticks;
    double ms;
};

// What a clock's task sees; the argument of every test clock.
struct Probe {
    t_itm* timebase;
    // Points at the fixture's own vector, so a probe must not outlive the fixture.
    std::vector<Fired>* fired;
    int id;
    double seek_to = -1;  // >= 0: the task seeks there
};

// The entry is logged before the optional seek, so it holds the position the clock fired at and
// not the seek target. A null argument would crash here; the dump test passes one but never runs
// the scheduler.
void record(void*, void*, void* argument)
{
    auto p = static_cast<Probe*>(argument);
    double now = 0;
    clock_getftime(&now);
    p->fired->push_back({p->id, itm_getticks(p->timebase), now});
    if (p->seek_to >= 0)
        itm_seek(p->timebase, itm_getticks(p->timebase), p->seek_to);
}

class TimebaseClocks : public kiv::test::TimebaseFixture {
protected:
    std::vector<Fired> fired;
    std::vector<Probe*> probes;
    std::vector<t_itmclock*> clocks;

    // Clocks go before the probes because each clock made by make() carries a probe as its task
    // argument. The base teardown comes last, after nothing in these lists is left.
    void TearDown() override
    {
        for (t_itmclock* c : clocks)
            freeobject(c);
        for (Probe* p : probes)
            delete p;
        TimebaseFixture::TearDown();
    }

    // Creates a clock without installing it, so a test can choose the event list, quantum or tick
    // itself. The probe copies x as it is now, so call this before a test clears x.
    t_itmclock* make(int id, bool permanent = false, double seek_to = -1)
    {
        auto p = new Probe{x, &fired, id, seek_to};
        probes.push_back(p);
        t_itmclock* c = itmclock_new(nullptr, p, &record, nullptr, permanent ? 1 : 0);
        clocks.push_back(c);
        return c;
    }

    // With no event list name, a one-shot goes to the regular list and a permanent clock to the
    // permanent one.
    t_itmclock* at(int id, double ticks, bool permanent = false)
    {
        t_itmclock* c = make(id, permanent);
        itmclock_set(c, x, nullptr, ticks);
        return c;
    }

    // Takes an absolute scheduler time, not a duration: tick 0 is at 1,000 ms, so tick 960 at 0.96
    // ticks per ms is due at run_to(2000).
    void run_to(double ms) { scheduler_run(s, ms); }

    std::vector<int> ids() const
    {
        std::vector<int> out;
        for (const Fired& f : fired)
            out.push_back(f.id);
        return out;
    }
};

TEST_F(TimebaseClocks, OneShotsFireAtTheirTickInInstallationOrderAndNearOnesShareThePass)
{
    itm_resume(x);  // tick 0 at 1,000 ms, 120 beats a minute
    // Installed out of tick order, so the expected 1, 2, 3 shows sorting by tick first and by
    // installation only between equal ticks.
    at(3, 962);
    at(1, 960);
    at(2, 960);
    at(4, 970);
    run_to(1999.9);
    EXPECT_TRUE(fired.empty());
    run_to(2000);
    ASSERT_EQ(ids(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(fired[0].ticks, 960.0);  // exact inside the task
    EXPECT_EQ(fired[1].ticks, 960.0);
    EXPECT_EQ(fired[2].ticks, 962.0);  // 2 ticks late: run in the same pass
    EXPECT_DOUBLE_EQ(fired[0].ms, 2000.0);
    EXPECT_DOUBLE_EQ(fired[2].ms, 2000.0);
    run_to(3000);
    ASSERT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
    // Ten ticks past 960 is too far to share that pass, so this clock waits for one of its own, at
    // about 2,010 ms.
    EXPECT_EQ(fired[3].ticks, 970.0);
    EXPECT_GT(fired[3].ms, 2000.0);
}

TEST_F(TimebaseClocks, SeekMovesPendingOneShotsByHowTheyWereInstalled)
{
    struct Case {
        bool running;
        double ticks;
        t_atom_long quantum;
        double expected;
    };
    // The seek goes from 1000 to 5000, a shift of 4000. So 1480 becomes 5480, 800 would become
    // 4800 and is raised to 5000, and 1100 with a quantum of 480 lands on 11 * 480 = 5280.
    const Case cases[] = {
        {true, 1480, 0, 5480},   // keeps its distance from the position
        {false, 800, 0, 5000},   // set while stopped: never before the new position
        {false, 1480, 0, 5480},
        {true, 1100, 480, 5280}, // next grid point after the target
        {true, 4998, 480, 4998}, // due within 3 ticks of the target: stays
        {true, 5000, 480, 5000},
    };
    itm_seek(x, 0, 1000);
    std::vector<t_itmclock*> made;
    // Stopped cases are installed first, since the transport is resumed once and stays running.
    // Scheduler time does not advance, so the position is still 1000 at the seek.
    for (bool running : {false, true}) {
        if (running)
            itm_resume(x);
        for (const Case& c : cases)
            if (c.running == running) {
                t_itmclock* k = make(0);
                itmclock_set(k, x, nullptr, c.ticks);
                k->quantum = c.quantum;
                made.push_back(k);
            }
    }
    itm_seek(x, 1000, 5000);
    // Walks the clocks in the order they were made, so the loops below must nest and filter
    // exactly as the installing ones do.
    size_t i = 0;
    for (bool running : {false, true})
        for (const Case& c : cases)
            if (c.running == running) {
                SCOPED_TRACE(c.ticks);
                EXPECT_DOUBLE_EQ(made[i++]->time, c.expected);
            }
}

TEST_F(TimebaseClocks, ClocksMovedPastOthersBySeekRunInTheirNewOrder)
{
    itm_seek(x, 0, 1000);
    itm_resume(x);
    // Due first before the seek, at 1100 against 1200, but the grid sends it behind the other
    // clock.
    t_itmclock* gridded = at(1, 1100);
    gridded->quantum = 480;  // to 5,280
    at(2, 1200);             // to 5,200
    itm_seek(x, 1000, 5000);
    run_to(1000 + 1000);
    ASSERT_EQ(ids(), (std::vector<int>{2, 1}));
    EXPECT_EQ(fired[0].ticks, 5200.0);
    EXPECT_LT(fired[0].ms, fired[1].ms);
}

TEST_F(TimebaseClocks, PermanentClockFiresOnEveryPassAfterSeeksAndNeverWhileStopped)
{
    itm_resume(x);
    at(7, 1920, true);
    run_to(1000 + 2000);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].ticks, 1920.0);
    // By 6,000 ms the position is 4800, well past 1920.
    run_to(6000);
    EXPECT_EQ(fired.size(), 1u);  // passed once, fired once

    itm_seek(x, itm_getticks(x), 0);  // back to the start: it fires when passed again
    run_to(6000 + 2000);
    EXPECT_EQ(fired.size(), 2u);

    itm_seek(x, itm_getticks(x), 1920);  // onto its position
    // Scheduler time is already 8,000 ms, so the clock has to fire without any time passing.
    run_to(8000);
    EXPECT_EQ(fired.size(), 3u);

    itm_seek(x, itm_getticks(x), 0);
    at(8, 960);
    itm_pause(x);
    run_to(20000);
    EXPECT_EQ(fired.size(), 3u);  // neither kind while stopped
}

TEST_F(TimebaseClocks, TaskThatSeeksEndsThePass)
{
    itm_resume(x);
    // Installed first, so its task seeks to 0 while the second clock at 960 is still pending. The
    // seek moves that clock by -960, to tick 0.
    itmclock_set(make(1, false, 0), x, nullptr, 960);
    at(2, 960);
    run_to(2000);
    ASSERT_EQ(ids(), (std::vector<int>{1, 2}));
    EXPECT_EQ(fired[1].ticks, 0.0);  // moved with the transport and run in a later pass
}

TEST_F(TimebaseClocks, MoreDueThanOnePassRunsAllOfThem)
{
    itm_resume(x);
    for (int i = 0; i < 301; ++i)
        at(i, 960);
    // Time stops at the tick they share, so clocks left over from one pass must run without
    // waiting for a later time.
    run_to(2000);
    EXPECT_EQ(fired.size(), 301u);
}

TEST_F(TimebaseClocks, UnsetAndReinstallLeaveOneEntry)
{
    itm_resume(x);
    t_itmclock* c = at(1, 960);
    itmclock_set(c, x, nullptr, 480);
    itmclock_set(c, x, nullptr, 480);
    t_itmclock* d = at(2, 480);
    itmclock_unset(d);
    EXPECT_EQ(d->timebase, nullptr);
    // Runs well beyond tick 960, due at 2,000 ms, so an entry left from the first installation
    // would show up as a second firing.
    run_to(5000);
    ASSERT_EQ(ids(), (std::vector<int>{1}));
    EXPECT_EQ(fired[0].ticks, 480.0);
    EXPECT_EQ(c->timebase, nullptr);  // a fired one-shot is no longer installed
}

TEST_F(TimebaseClocks, EventListsHoldPermanentClocksAndDeletingOneUninstallsThem)
{
    t_itmclock* c = make(1, true);
    itmclock_set(c, x, gensym("verse"), 100);
    long n = 0;
    // The call allocates the array and the caller frees it with sysmem_freeptr.
    symbol** names = nullptr;
    itm_geteventlistnames(x, &n, &names);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(names[0], gensym("verse"));
    sysmem_freeptr(names);

    itmclock_set(c, x, nullptr, 100);  // moved to the permanent list
    itmclock_set(c, x, gensym("verse"), 100);
    // Made current first, so the deletion has to cope with the list in use.
    itm_switcheventlist(x, gensym("verse"));
    itm_deleteeventlist(x, gensym("verse"));
    EXPECT_EQ(c->timebase, nullptr);
    // The deletion has already uninstalled the clock, so this checks that a further unset is
    // harmless.
    itmclock_unset(c);
    itm_geteventlistnames(x, &n, &names);
    EXPECT_EQ(n, 0);
    sysmem_freeptr(names);
}

TEST_F(TimebaseClocks, DumpPostsEachListAndNamesOwners)
{
    kiv::test::LogCapture log;
    t_itmclock* owned = itmclock_new(x, nullptr, &record, nullptr, 0);
    clocks.push_back(owned);
    itmclock_set(owned, x, nullptr, 10);
    at(1, 20);
    object fake{};  // not an object
    t_itmclock* bad = itmclock_new(&fake, nullptr, &record, nullptr, 1);
    clocks.push_back(bad);
    itmclock_set(bad, x, nullptr, 30);
    itm_dump(x);
    const std::string name = itm_getname(x)->name;
    const std::vector<std::string> expected = {name + " regular list:", "itm 10.00", "<no owner> 20.00",
                                               name + " permanent list:", "BAD OWNER -- this is not good",
                                               name + " current eventlist:"};
    // Waits up to ten seconds for the last heading, since log lines may arrive after the dump
    // returns.
    for (int i = 0; i < 2000 && !log.contains(expected.back()); ++i)
        systhread_sleep(5);
    for (const std::string& line : expected)
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(TimebaseClocks, ClocksOutliveTheirTimebase)
{
    t_itmclock* c = at(1, 100);
    t_itmclock* p = at(2, 100, true);
    object_free(x);
    x = nullptr;
    EXPECT_EQ(c->timebase, nullptr);
    EXPECT_EQ(p->timebase, nullptr);
    itmclock_unset(c);
}

TEST_F(TimebaseClocks, TaskMayReleaseItsTimebase)
{
    struct Release {
        static void task(void* owner, void*, void*) { itm_dereference(static_cast<t_itm*>(owner)); }
    };
    // Pairs with the release made in the task, which receives the timebase as its owner argument.
    itm_reference(x);
    itm_resume(x);
    t_itmclock* c = itmclock_new(x, nullptr, &Release::task, nullptr, 0);
    clocks.push_back(c);
    itmclock_set(c, x, nullptr, 10);
    // Due at the same tick but installed second, so it is still pending when the timebase goes and
    // must not run.
    at(1, 10);
    x = nullptr;  // freed by the pass once the task let it go
    run_to(2000);
    EXPECT_TRUE(fired.empty());
}

}  // namespace
