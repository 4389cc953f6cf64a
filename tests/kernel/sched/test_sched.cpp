// The scheduler driven by hand: polls at chosen times, runs of unchained schedulers, stop
// and resume, chaining, purging with the owner, time queries and takeover.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/sched.h"
#include "test_sched_support.h"
#include "sched/midi_seam.h"
#include "sched/scheduler.h"
#include "support/log_capture.h"

using kiv::test::LogCapture;

namespace {

using kiv::test::SchedFixture;

// ---- order of clocks ----

struct OrderStep {
    // Index into the test's clocks, from 1 to 3; the same clock may appear in several steps to set
    // it again.
    int id;
    double time;
    double offset;
};
struct OrderCase {
    const char* name;
    std::vector<OrderStep> steps;
    std::vector<int> expected;
};

class SchedOrder : public SchedFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SchedOrder, ClocksRunInDueThenSetOrder)
{
    const OrderCase& c = GetParam();
    // Four slots let ids 1 to 3 be used directly as indexes; slot 0 stays null and must not appear
    // in a step.
    std::vector<t_clock*> clocks(4);
    for (int id = 1; id <= 3; ++id)
        clocks[id] = make_clock(id);
    for (const OrderStep& s : c.steps)
        clock_fset2(clocks[s.id], s.time, s.offset);
    poll_at(1000.0);
    EXPECT_EQ(ran_ids(), c.expected);
}

// Clocks are ordered by time plus offset: in OffsetCountsInTheOrder, 60 + 50 = 110 puts clock 2
// after clock 1 at 100. A sum of 32000000000 counts as never due, also when reached as 31000000000
// + 1000000000, and such a set is ignored, so clock 1 keeps its earlier 100. The poll at 1000
// includes a clock due exactly then but not one at 1000.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedOrder,
    ::testing::Values(
        OrderCase{"SameTimeInSetOrder", {{1, 100, 0}, {2, 100, 0}, {3, 100, 0}}, {1, 2, 3}},
        OrderCase{"EarlierThanHeadFirst", {{1, 100, 0}, {2, 200, 0}, {3, 50, 0}}, {3, 1, 2}},
        OrderCase{"OffsetCountsInTheOrder", {{1, 100, 0}, {2, 60, 50}}, {1, 2}},
        OrderCase{"ResetMovesTheClock", {{1, 100, 0}, {2, 200, 0}, {1, 300, 0}}, {2, 1}},
        OrderCase{"NeverDueLeavesItWhereItWas", {{1, 100, 0}, {2, 200, 0}, {1, 32000000000.0, 0}}, {1, 2}},
        OrderCase{"NeverDueByOffset", {{2, 200, 0}, {1, 100, 0}, {1, 31000000000.0, 1000000000.0}}, {1, 2}},
        OrderCase{"LaterThanPollWaits", {{1, 900, 0}, {2, 1000, 0}, {3, 1000.5, 0}}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SchedFixture, NeverDueLeavesAnUnsetClockUnset)
{
    t_clock* c = make_clock(1);
    clock_fset(c, 32000000000.0);
    EXPECT_FALSE(clock_isset_nolock(c));
    clock_fset(c, 5e10);
    EXPECT_FALSE(clock_isset_nolock(c));
    // Just below the never-due limit of 32000000000 a time is accepted like any other.
    clock_fset(c, 31999999999.0);
    EXPECT_TRUE(clock_isset_nolock(c));
}

TEST_F(SchedFixture, NegativeDelaysRunAtTheNextPoll)
{
    t_clock* a = make_clock(1);
    t_clock* b = make_clock(2);
    t_clock* later = make_clock(3);
    double present = 0.0;
    // Read before and after the delays, the time brackets the moment at which the clocks were set.
    clock_getftime_nocache(&present);
    // Far enough apart that a stalled machine between the calls changes nothing.
    clock_delay(a, -5);
    clock_fdelay(b, -1000.0);
    clock_delay(later, 5000);
    double after = 0.0;
    clock_getftime_nocache(&after);
    // clock_delay treats -5 as no delay, so a is due at the present time. clock_fdelay keeps its
    // negative value, which puts b about 1000 ms in the past and ahead of a in the run order.
    EXPECT_LE(a->due, after + 2.5);  // never later than now (the estimate may lag one step)
    EXPECT_GE(a->due, present);
    EXPECT_LT(b->due, a->due);
    poll_at(after + 10.0);
    EXPECT_EQ(ran_ids(), (std::vector<int>{2, 1}));
    EXPECT_TRUE(clock_isset_nolock(later));
}

// ---- throttle ----

struct ThrottleCase {
    long throttle;
    int due;
    int expected;
};

TEST_F(SchedFixture, ThrottleBoundsOnePoll)
{
    // With throttle 40 and 100 due clocks, one poll runs 40 and leaves 60 in the global list. The
    // latest clock is due at 109, well before the poll at 500, so only the throttle can hold any
    // back.
    const ThrottleCase cases[] = {{0, 5, 0}, {40, 100, 40}, {3, 2, 2}, {1, 3, 1}};
    for (const ThrottleCase& c : cases) {
        reset_scheduler();
        long old = -7;
        sched_setpollthrottle(c.throttle, &old);
        for (int i = 0; i < c.due; ++i)
            clock_fset(make_clock(i), 10.0 + i);
        poll_at(500.0);
        EXPECT_EQ(int(ran_ids().size()), c.expected) << "throttle " << c.throttle;
        EXPECT_EQ(count_global_clocks(), c.due - c.expected) << "throttle " << c.throttle;
    }
    long old = 0;
    // A negative throttle only reads: the value stays 1, as the next call still returns it as the
    // previous one. That call also shows that the pointer for the old value may be null.
    EXPECT_EQ(sched_setpollthrottle(-1, &old), 1);
    EXPECT_EQ(old, 1);
    EXPECT_EQ(sched_setpollthrottle(40, nullptr), 1);
}

// ---- slop ----

TEST_F(SchedFixture, SlopDecidesBetweenReportedAndPollTime)
{
    const struct {
        double slop;
        double late;
        double expected_offset;  // from the clock's time
    } cases[] = {{25.0, 10.0, 0.0}, {25.0, 30.0, 30.0}, {25.0, 0.0, 0.0}, {5.0, 10.0, 10.0}};
    // A clock that runs late by no more than the slop sees its own time; beyond that it sees the
    // poll's time. With slop 25, a clock set for 100 and polled at 110 reads 100, but polled at
    // 130 it reads 130. With slop 5, the poll at 110 already gives 110.
    for (const auto& c : cases) {
        reset_scheduler();
        double old = 0.0;
        sched_setslop(c.slop, &old);
        clock_fset(make_clock(1), 100.0);
        poll_at(100.0 + c.late);
        ASSERT_EQ(ran_ids().size(), 1u);
        EXPECT_DOUBLE_EQ(ran_times()[0], 100.0 + c.expected_offset) << c.slop << " " << c.late;
    }
    double old = 0.0;
    // A negative slop only reads, and the answer is the 5.0 left by the last case.
    EXPECT_EQ(sched_setslop(-1.0, &old), 5.0);
    EXPECT_EQ(old, 5.0);
    sched_setslop(25.0, nullptr);
}

TEST_F(SchedFixture, InsideAPollTheTimeIsTheSchedulersAndTheCallerIsInThePoll)
{
    t_clock* c = make_clock(1);
    clock_fset(c, 100.75);
    poll_at(101.0);
    ASSERT_EQ(ran().size(), 1u);
    // The clock is 0.25 ms late, within the slop, so the time during its run is 100.75 and the
    // whole-number form cuts it to 100. The poll's own time would have given 101.
    EXPECT_EQ(ran()[0].whole, 100);
    EXPECT_EQ(ran()[0].in_poll, 1);
    EXPECT_EQ(sched_isinpoll(), 0);
    double t = 0.0;
    scheduler_gettime(g, &t);
    EXPECT_GE(t, 101.0);  // after the poll: the estimate from the poll's time
}

TEST_F(SchedFixture, AudioThreadsSeeTheAudioTime)
{
    scheduler_setaudioschedulertime(g, 777.5);
    // Between begin and end this thread counts as an audio thread, so both time calls answer the
    // stored audio time, with gettime cutting 777.5 to 777.
    systhread_inaudioperform_begin();
    double t = 0.0;
    clock_getftime(&t);
    EXPECT_EQ(t, 777.5);
    EXPECT_EQ(gettime(), 777);
    systhread_inaudioperform_end();
    clock_getftime(&t);
    EXPECT_NE(t, 777.5);

    // The offset from the audio time is known only on the timer thread in takeover and overdrive.
    double offset = -1.0;
    EXPECT_EQ(scheduler_getaudiooffset(g, &offset), 0);
    EXPECT_EQ(offset, 0.0);
    g_kiv_preempt = 1;
    g_sched_takeover = 1;
    // The timer mark belongs to a thread, so a short-lived one is marked and the test's own thread
    // stays unmarked.
    std::thread([&] {
        systhread_settimermark(1);
        double now = 0.0;
        EXPECT_EQ(scheduler_getaudiooffset(g, &offset), 1);
        scheduler_gettime_nocache(g, &now);
        EXPECT_EQ(offset, now - 777.5);
    }).join();
    g_sched_takeover = 0;
}

// ---- stop and resume ----

TEST_F(SchedFixture, StopReportsOnceAndPollsEmptyTheListUntilRestart)
{
    LogCapture log;
    t_clock* c = make_clock(1);
    clock_fset(c, 10.0);
    // Two threads stop at once to show that only the one that really changes the state posts the
    // message.
    std::thread a([] { sched_stop(); });
    std::thread b([] { sched_stop(); });
    a.join();
    b.join();
    int shown = 0;
    for (const std::string& line : log.lines())
        shown += line.find("Choose Resume to restart the scheduler.") != std::string::npos;
    EXPECT_EQ(shown, 1);
    // Stopping empties the list itself, before any poll.
    EXPECT_FALSE(clock_isset_nolock(c));

    clock_fset(c, 20.0);  // set while stopped: dropped by the next poll
    EXPECT_TRUE(clock_isset_nolock(c));
    poll_at(100.0);
    EXPECT_FALSE(clock_isset_nolock(c));
    EXPECT_TRUE(ran_ids().empty());

    sched_restart();
    clock_fset(c, 30.0);
    poll_at(100.0);
    EXPECT_EQ(ran_ids(), std::vector<int>{1});
}

// ---- runs of an unchained scheduler ----

TEST_F(SchedFixture, RunRunsDueClocksAndLeavesTheTimeAtUntil)
{
    t_scheduler* s = make_scheduler();
    ASSERT_NE(s, nullptr);
    scheduler_is_run_by_pluginterface(s);  // its time is its own, not an estimate
    std::vector<t_clock*> clocks;
    for (int i = 1; i <= 3; ++i) {
        clocks.push_back(make_clock_on(i, s));
        clock_fset(clocks.back(), 10.0 * i);
    }
    EXPECT_EQ(g->first, nullptr);  // not in the global list
    // Clocks at 10 and 20 run and the one at 30 waits. The time ends at the limit of 25, not at
    // 20, the time of the last clock run.
    scheduler_run_flags(s, 0, 25.0);
    EXPECT_EQ(ran_ids(), (std::vector<int>{1, 2}));
    EXPECT_EQ(ran_times(), (std::vector<double>{10.0, 20.0}));
    for (const auto& run : ran())
        EXPECT_EQ(run.current, s);
    EXPECT_EQ(s->time, 25.0);
    EXPECT_EQ(scheduler_get(), g);  // the thread's scheduler is put back
    EXPECT_TRUE(clock_isset_nolock(clocks[2]));

    // The limit is inclusive: the third clock is due at exactly 30 and runs.
    scheduler_run(s, 30.0);
    EXPECT_EQ(ran_ids().size(), 3u);
}

TEST_F(SchedFixture, RunWhileStoppedEmptiesTheList)
{
    t_scheduler* s = make_scheduler();
    t_clock* c = make_clock_on(1, s);
    // Due well before the run's limit of 100, so an empty record shows that the clock was dropped
    // and not merely left waiting.
    clock_fset(c, 5.0);
    sched_stop();
    scheduler_run_flags(s, 2, 100.0);
    EXPECT_FALSE(clock_isset_nolock(c));
    sched_restart();
    EXPECT_TRUE(ran_ids().empty());
}

// ---- time outside the poll ----

TEST_F(SchedFixture, NocacheNeverGoesBackAndMovesInStepsAboveTwoMs)
{
    poll_at(5000.0);
    std::vector<std::thread> readers;
    std::atomic<int> bad{0};
    // Several readers advance the shared estimate at the same time; each checks only the sequence
    // it sees itself.
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            double last = 0.0;
            scheduler_gettime_nocache(g, &last);
            for (int i = 0; i < 20000; ++i) {
                double t = 0.0;
                scheduler_gettime_nocache(g, &t);
                // Two reads must be equal or more than 2 ms apart, and never go backwards.
                if (t < last || (t > last && t - last <= 2.0))
                    bad.fetch_add(1);
                last = t;
            }
        });
    }
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// ---- chaining ----

TEST_F(SchedFixture, ChainingMovesClocksAndKeepsTheirReportedTime)
{
    t_scheduler* s = make_scheduler();
    t_clock* c = make_clock_on(1, s);
    scheduler_chaintoglobal(s, 1);
    // Due at 503 and reported as 500. While s is chained, its clocks sit in the global list.
    clock_fset2(c, 500.0, 3.0);
    EXPECT_EQ(g->first, c);
    EXPECT_EQ(scheduler_get_timer_critical(s), g_timer_critical);

    scheduler_chaintoglobal(s, 0);
    EXPECT_EQ(g->first, nullptr);
    EXPECT_EQ(s->first, c);
    // The move sets the clock again from its reported time, so the offset of 3 is lost and due
    // falls from 503 to 500.
    EXPECT_EQ(c->due, 500.0);
    EXPECT_EQ(c->reported, 500.0);
    EXPECT_EQ(scheduler_get_timer_critical(s), s->timer_critical);

    // Chaining again carries the waiting clock back to the global list, where the global poll
    // finds it.
    scheduler_chaintoglobal(s, 1);
    poll_at(600.0);
    EXPECT_EQ(ran_ids(), std::vector<int>{1});
}

TEST_F(SchedFixture, ChainAttributeReadsNumbersAndPostsBadOnes)
{
    t_scheduler* s = make_scheduler();
    LogCapture log;
    const struct {
        atom value;
        t_atom_long expected;
        bool bad;
    } cases[] = {
        {{atomtype_long, {.w_long = 1}}, 1, false},   {{atomtype_float, {.w_float = 0.0}}, 0, false},
        {{atomtype_float, {.w_float = 2.5}}, 1, false}, {{atomtype_symbol, {.w_sym = gensym("0")}}, 0, false},
        {{atomtype_symbol, {.w_sym = gensym("7")}}, 1, false},
        {{atomtype_symbol, {.w_sym = gensym("chained")}}, 0, true},
        {{atomtype_symbol, {.w_sym = gensym("99999999999999999999")}}, 0, true},
    };
    // The cases share one scheduler, so their order matters: "chained" follows a case that left
    // the attribute at 1, which shows that a bad symbol sets 0 and does not keep the old value.
    // Other numbers become 1 when not zero, as 2.5 does. The long digit string is bad because it
    // does not fit in 64 bits.
    for (const auto& c : cases) {
        log.clear();
        atom a = c.value;
        EXPECT_EQ(scheduler_chaintoglobal_set(s, nullptr, 1, &a), 0);
        // A zero count and a null pointer make the getter allocate the atom, which the caller then
        // frees.
        long ac = 0;
        atom* av = nullptr;
        ASSERT_EQ(scheduler_chaintoglobal_get(s, nullptr, &ac, &av), 0);
        ASSERT_EQ(ac, 1);
        EXPECT_EQ(atom_getlong(av), c.expected);
        sysmem_freeptr(av);
        EXPECT_EQ(log.contains(": bad number"), c.bad);
    }
    EXPECT_EQ(scheduler_chaintoglobal_set(s, nullptr, 0, nullptr), KIV_ERR_MISSING_ARGS);
}

TEST_F(SchedFixture, ShiftingAChainedSchedulerKeepsTheGlobalListSorted)
{
    t_scheduler* s = make_scheduler();
    scheduler_chaintoglobal(s, 1);
    t_clock* mine = make_clock_on(1, s);
    t_clock* other = make_clock(2);
    clock_fset(mine, 100.0);
    clock_fset(other, 200.0);
    // Only the clocks of s move, in due and reported time alike: 100 + 150 = 250. That passes the
    // other clock at 200, so the moved clock has to be put back in order behind it.
    scheduler_shift(s, 150.0);
    EXPECT_EQ(mine->due, 250.0);
    EXPECT_EQ(mine->reported, 250.0);
    EXPECT_EQ(g->first, other);
    poll_at(1000.0);
    EXPECT_EQ(ran_ids(), (std::vector<int>{2, 1}));
}

// ---- objects, owners and purging ----

TEST_F(SchedFixture, FromObjectFindsOwnThenPatcherThenGlobal)
{
    void* patcher = make_owner(false);
    void* x = make_owner(false);
    t_scheduler* s = make_scheduler();
    int not_an_object = 0;
    EXPECT_EQ(scheduler_fromobject(nullptr), g);
    EXPECT_EQ(scheduler_fromobject(&not_an_object), g);
    EXPECT_EQ(scheduler_fromobject(x), g);
    // An object's scheduler is kept under "#S" and its patcher under "#P". x has no "#S" yet, so
    // the lookup goes through the patcher.
    object_obex_store(patcher, gensym("#S"), s);
    object_obex_store(x, gensym("#P"), patcher);
    EXPECT_EQ(scheduler_fromobject(x), s);
    // The scheduler found through the patcher is stored in x itself, so the next lookup ends
    // there.
    void* remembered = nullptr;
    EXPECT_EQ(object_obex_lookup(x, gensym("#S"), &remembered), 0);
    EXPECT_EQ(remembered, s);
    // clock_new picks its scheduler by the same lookup and records x as the owner.
    t_clock* c = clock_new(x, record_method());
    EXPECT_EQ(c->scheduler, s);
    EXPECT_EQ(c->owner, x);
    freeobject(c);
    freeobject(x);
    freeobject(patcher);
}

TEST_F(SchedFixture, FreeingTheOwnerPurgesItsClocks)
{
    for (bool box : {false, true}) {
        reset_scheduler();
        void* x = make_owner(box);
        t_clock* owned = clock_new(x, record_method());
        t_clock* other = make_clock(2);
        clock_fset(owned, 10.0);
        clock_fset(other, 20.0);
        // Takes the owned clock out of the list, although it is due at 10 and the poll goes to
        // 100. The other clock has a different owner and still runs.
        freeobject(x);
        poll_at(100.0);
        EXPECT_EQ(ran_ids(), std::vector<int>{2}) << "box " << box;
        freeobject(owned);  // still a valid clock
    }
}

TEST_F(SchedFixture, AnOwnedSchedulerGoesWithItsOwner)
{
    void* x = make_owner(false);
    t_scheduler* s = scheduler_new(nullptr, nullptr, nullptr);
    // The owner field decides who frees the scheduler; the "#S" entry alone does not, as kept
    // shows with y.
    s->owner = x;
    object_obex_store(x, gensym("#S"), s);
    t_scheduler* kept = scheduler_new(nullptr, nullptr, nullptr);
    void* y = make_owner(false);
    object_obex_store(y, gensym("#S"), kept);  // not owned by y
    freeobject(x);
    freeobject(y);
    // Freeing s again is refused with an error code, which proves that it went with x. kept is
    // still a live object, so this free succeeds.
    EXPECT_EQ(object_free(s), KIV_ERR_INVALID_PTR);  // already gone
    EXPECT_EQ(object_free(kept), 0);
}

// ---- dump and takeover ----

TEST_F(SchedFixture, TakedumpListsTheGlobalClocks)
{
    clock_fset2(make_clock(1), 10.0, 2.5);
    clock_fset(make_clock(2), 1234.5);
    // Polls before either clock is due: both stay listed, and the dump shows 5 as the current
    // time.
    poll_at(5.0);
    LogCapture log;
    sched_takedump();
    EXPECT_TRUE(log.contains("time 5.0000"));
    // Due time comes first, then reported time: 10 + 2.5 = 12.50 against 10.00.
    EXPECT_TRUE(log.contains("  1: t    12.50    10.00"));
    EXPECT_TRUE(log.contains("  2: t  1234.50  1234.50"));
}

TEST_F(SchedFixture, TakeActionPollsAtTheTakeoverTimeInOverdrive)
{
    sched_init();
    // sched_init publishes the takeover record as the binding of this symbol, and it is the global
    // g_sched_over itself.
    auto* over = static_cast<t_sched_takeover*>(gensym("__takeover")->binding);
    ASSERT_EQ(over, &g_sched_over);
    EXPECT_EQ(over->take_action, &systimer_takeaction);
    EXPECT_EQ(over->set_takeover, &sched_set_takeover);
    EXPECT_EQ(over->sample_rate, 44100.0);
    EXPECT_EQ(over->overdrive, &g_kiv_preempt);
    EXPECT_NE(gensym("sched_midipacket_scheduler")->binding, nullptr);

    clock_fset(make_clock(1), 100.0);
    over->time = systimer_gettime() + 5000.0;  // far from the timer: the action brings it over
    const double engine_time = over->time;
    over->take_action(nullptr);  // overdrive off: nothing
    EXPECT_TRUE(ran_ids().empty());
    g_kiv_preempt = 1;
    over->take_action(nullptr);
    g_kiv_preempt = 0;
    EXPECT_EQ(ran_ids(), std::vector<int>{1});
    // The action reads the takeover time but leaves it alone; the system timer is what jumps about
    // 5000 ms ahead to meet it.
    EXPECT_EQ(over->time, engine_time);
    EXPECT_NEAR(systimer_gettime(), engine_time, 50.0);

    // A null scheduler stands for the global one, and the takeover time is set along with it.
    scheduler_settime(nullptr, 42.0);
    EXPECT_EQ(over->time, 42.0);
    EXPECT_EQ(g->time, 42.0);
}

TEST_F(SchedFixture, ClocksWithoutASchedulerCountFromTheTakeoverTime)
{
    t_clock* c = clock_new_withscheduler(reinterpret_cast<void*>(9), record_method(), nullptr);
    g_sched_over.time = 300.0;
    // With no scheduler the delay counts from the takeover time, 300 + 20 = 320, and the clock
    // joins the global list.
    clock_fdelay(c, 20.0);
    EXPECT_EQ(c->due, 320.0);
    EXPECT_EQ(g->first, c);
    poll_at(400.0);
    EXPECT_EQ(ran_ids(), std::vector<int>{9});
    freeobject(c);
    // The takeover record is shared by the tests, so a time left here would shift the clocks of
    // later ones.
    g_sched_over.time = 0.0;
}

}  // namespace
