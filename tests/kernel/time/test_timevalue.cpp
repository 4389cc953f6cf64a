// Time values on the global transport: scheduling fixed and tempo-relative values, reading
// them, quantizing, limited runs, phase, minimum, changing the transport, and the class
// attribute with its companions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/itmclock.h"
#include "kiv/itmtime.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "kiv/timevalue.h"
#include "classes/method_call.h"
#include "time/time_value_internal.h"

namespace {

// Drives time values through their public calls and watches what their owner hears. Each fixture
// test gives an owner object one or more values, moves the global scheduler by hand with run_to,
// and reads the results from two vectors: one takes the scheduler time at each task run, the other
// the reschedule messages. The owner writes into these vectors through pointers, so a test may
// clear them between cases. The global transport is shared by the tests, so its position, tempo
// and signature are set again around each one. The last two tests look at class attributes and
// start-up and need no running scheduler.
struct owner_t {
    object ob;
    // Both vectors belong to the fixture. object_alloc is given a plain size and runs no C++
    // constructor, so the owner holds pointers, which SetUp fills in right after the allocation.
    std::vector<double>* runs;
    std::vector<std::string>* heard;
};

// Records the time the scheduler reports during the callback, so a test can check when a run was
// due and not just that it happened.
void owner_task(owner_t* o)
{
    double now = 0;
    clock_getftime(&now);
    o->runs->push_back(now);
}

// Lets a test see that changing the transport attribute sends the owner this message.
void owner_reschedule(owner_t* o, t_timevalue*)
{
    o->heard->push_back("reschedule");
}

// The four flags that give an attribute its companions: lookahead, defer, transport and eventlist.
// TIME_FLAGS_USEQUEUE is the one behind defer.
constexpr t_atom_long kAllCompanions = TIME_FLAGS_LOOKAHEAD | TIME_FLAGS_USEQUEUE | TIME_FLAGS_TRANSPORT |
                                       TIME_FLAGS_EVENTLIST;

kivclass* owner_class()
{
    // The static local runs the lambda once, so the class is built and registered a single time
    // however many tests ask for it.
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("test_timevalue_owner", nullptr, nullptr, sizeof(owner_t), nullptr, 0);
        class_addmethod(k, as_method(&owner_reschedule), "reschedule", atomtype_cant, 0);
        // The three attributes differ in the units they accept: all units, tempo-relative ones,
        // and fixed ones where a bare number counts as samples. The tests pick a value's behaviour
        // by creating it under one of these names.
        class_time_addattr(k, "interval", "Interval", kAllCompanions);
        class_time_addattr(k, "ticksonly", nullptr, TIME_FLAGS_TICKSONLY);
        class_time_addattr(k, "fixedonly", nullptr, TIME_FLAGS_FIXEDONLY | TIME_FLAGS_SAMPLEDEFAULT);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

atom sym(const char* s)
{
    atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

atom num(double f)
{
    atom a;
    atom_setfloat(&a, f);
    return a;
}

// The global transport, stopped at tick 0 in 4/4 and 120 beats a minute, at 1,000 ms.
class TimeValues : public ::testing::Test {
protected:
    // The scheduler and the transport are the process-wide ones and are not freed here. The owner
    // and the values in the list belong to the test.
    t_scheduler* g = nullptr;
    t_itm* tb = nullptr;
    owner_t* owner = nullptr;
    std::vector<double> runs;
    std::vector<std::string> heard;
    std::vector<t_timevalue*> values;

    void SetUp() override
    {
        // The parts of start-up a time value stands on; the global scheduler's time moves
        // only when the test sets or runs it.
        systhread_init();
        obex_init();
        attr_init();
        scheduler_init();
        itm_initclass();
        g = scheduler_getglobal();
        scheduler_is_run_by_pluginterface(g);
        scheduler_settime(g, 1000);
        tb = itm_getglobal();
        ASSERT_NE(tb, nullptr);
        // The global transport outlives each test: start every one from the same state.
        itm_pause(tb);
        // The second argument is the position the transport is at now and the third the one to go
        // to, so this returns it to tick 0 from wherever the last test left it.
        itm_seek(tb, itm_getticks(tb), 0);
        itm_settimesignature(tb, 4, 4);
        object_attr_setfloat(tb, gensym("tempo"), 120);
        owner = static_cast<owner_t*>(object_alloc(owner_class()));
        owner->runs = &runs;
        owner->heard = &heard;
    }

    void TearDown() override
    {
        // Values go before the owner, because each was created with a pointer to it. A test that
        // frees a value itself must take it out of this list, or it would be freed twice here.
        for (t_timevalue* v : values)
            freeobject(v);
        freeobject(owner);
        // Other suites read the global transport too: it goes back to its start-up state.
        itm_pause(tb);
        itm_settimesignature(tb, 4, 4);
        object_attr_setfloat(tb, gensym("tempo"), 120);
    }

    // Creates a value that TearDown will free. The name ties it to the owner's attribute of that
    // name. Cases run in a loop pass an empty name, since the values of earlier rounds are still
    // alive.
    t_timevalue* value(t_atom_long flags, const char* name = "interval")
    {
        t_timevalue* v = time_new(owner, gensym(name), kiv::objects::as_method(&owner_task), flags);
        values.push_back(v);
        return v;
    }

    void set(t_timevalue* v, std::vector<atom> atoms) { time_setvalue(v, nullptr, static_cast<long>(atoms.size()), atoms.data()); }

    void run_to(double ms) { scheduler_run(g, ms); }

    double now()
    {
        double t = 0;
        scheduler_gettime(g, &t);
        return t;
    }
};

TEST_F(TimeValues, FixedValuesScheduleAfterTheirMilliseconds)
{
    struct Case {
        std::vector<atom> atoms;
    };
    // Both cases come to 500 ms: 500 directly, and 2 hz as 1000 / 2.
    const Case cases[] = {{{num(500), sym("ms")}}, {{num(2), sym("hz")}}};
    for (const Case& c : cases) {
        runs.clear();
        // Read again in each round, because the previous case has already moved the scheduler on.
        const double start = now();
        t_timevalue* v = value(TIME_FLAGS_USECLOCK, "");
        set(v, c.atoms);
        EXPECT_DOUBLE_EQ(time_getms(v), 500.0);
        EXPECT_NE(time_isfixedunit(v), 0);
        time_schedule(v, nullptr);
        run_to(start + 499);
        EXPECT_TRUE(runs.empty());
        run_to(start + 600);
        ASSERT_EQ(runs.size(), 1u);
        // The scheduler was run to start + 600, yet the task sees start + 500: during a callback
        // the time is the moment the event was due, not the end of the run.
        EXPECT_DOUBLE_EQ(runs[0], start + 500);
    }
}

TEST_F(TimeValues, TempoRelativeValuesFollowTempoAndSignature)
{
    // At 480 ticks a beat and 120 beats a minute a beat lasts 500 ms. Halving the tempo doubles
    // that to 1000 ms with no new call to set, so the milliseconds are worked out from the current
    // tempo.
    t_timevalue* v = value(0);
    set(v, {num(480), sym("ticks")});
    EXPECT_DOUBLE_EQ(time_getms(v), 500.0);
    object_attr_setfloat(tb, gensym("tempo"), 60);
    EXPECT_DOUBLE_EQ(time_getms(v), 1000.0);
    EXPECT_EQ(time_isfixedunit(v), 0);

    t_timevalue* bars = value(0, "ticksonly");
    set(bars, {sym("1.0.0")});
    // One bar is 4 x 480 = 1920 ticks in 4/4 and 3 x 480 = 1440 in 3/4. The value has to keep its
    // bar count, since ticks stored once would be wrong after the signature changes.
    EXPECT_DOUBLE_EQ(time_getticks(bars), 1920.0);
    itm_settimesignature(tb, 3, 4);
    EXPECT_DOUBLE_EQ(time_getticks(bars), 1440.0);
}

// A positive value given a negative bar count stays at 0 when the signature changes.
TEST_F(TimeValues, PositiveValuesStayAtZeroAfterASignatureChange)
{
    t_timevalue* v = value(TIME_FLAGS_POSITIVE);
    set(v, {sym("-1.0.0"), sym("bbu")});
    EXPECT_DOUBLE_EQ(time_getticks(v), 0.0);
    // The change makes the value work out its ticks again from the bar count, so the limit at 0
    // has to be applied in that step as well as when the value is set.
    itm_settimesignature(tb, 3, 4);
    EXPECT_DOUBLE_EQ(time_getticks(v), 0.0);
    EXPECT_DOUBLE_EQ(time_getms(v), 0.0);
}

TEST_F(TimeValues, TempoRelativeValueFiresOnTheTransport)
{
    // SetUp leaves the transport stopped, and ticks pass only while it runs. From 1000 ms, 480
    // ticks later is 1500 ms.
    itm_resume(tb);
    t_timevalue* v = value(TIME_FLAGS_USECLOCK);
    set(v, {num(480), sym("ticks")});
    time_schedule(v, nullptr);
    run_to(1499);
    EXPECT_TRUE(runs.empty());
    run_to(1600);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_DOUBLE_EQ(runs[0], 1500.0);
    // The second schedule would be due about 500 ms after 1600, well before 3000, so a count still
    // at one shows that time_stop cancelled it.
    time_schedule(v, nullptr);
    time_stop(v);
    run_to(3000);
    EXPECT_EQ(runs.size(), 1u);
}

TEST_F(TimeValues, QuantizeLandsOnTheGrid)
{
    struct Case {
        double at;
        double expected;
    };
    t_timevalue* v = value(0);
    t_timevalue* q = value(0, "ticksonly");
    set(v, {num(480), sym("ticks")});
    set(q, {num(1920), sym("ticks")});
    // The result is the distance from the current position to the first grid line at or after
    // position plus value. From 1000, 1000 + 480 = 1480 goes up to 1920, which is 920 away. From
    // 100, 580 goes up to 1920, 1820 away. From 1920, 2400 goes up to 3840, 1920 away.
    for (const Case& c : {Case{1000, 920}, Case{100, 1820}, Case{1920, 1920}}) {
        itm_seek(tb, itm_getticks(tb), c.at);
        EXPECT_DOUBLE_EQ(time_calcquantize(v, tb, q), c.expected) << c.at;
    }
    // With no grid the value's own length comes back unchanged.
    EXPECT_DOUBLE_EQ(time_calcquantize(v, tb, nullptr), 480.0);
}

TEST_F(TimeValues, LimitedRunsHappenOncePerInterval)
{
    t_timevalue* v = value(TIME_FLAGS_USECLOCK | TIME_FLAGS_USEQUEUE);
    set(v, {num(100), sym("ms")});
    // Calls come every 10 ms against an interval of 100 ms. The first, at 1000, runs at once. The
    // one at 1010 falls inside the interval and is put off to 1100, and the calls that follow add
    // nothing to the pending run.
    for (double t = 1000; t < 1500; t += 10) {
        run_to(t);
        time_schedule_limit(v, nullptr);
    }
    // The last call is at 1490, so the run put off to 1500 is still to come. That makes six runs:
    // 1000, 1100 and so on up to 1500.
    run_to(1550);
    ASSERT_EQ(runs.size(), 6u);
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_DOUBLE_EQ(runs[i], 1000.0 + 100.0 * static_cast<double>(i));
}

// A task that frees the value it runs for, as an owner freeing itself from its task does.
t_timevalue* s_freed_by_task = nullptr;

// The owner's data is recorded first, while everything is still alive. The value is freed only if
// it is the one the test marked, so a run that should leave it alone can pass through the same
// task.
void freeing_task(owner_t* o, t_atom_long, t_timevalue* v)
{
    owner_task(o);
    if (v == s_freed_by_task) {
        // Cleared before the free, so a later run cannot free the value again and the test can
        // tell that the free took place.
        s_freed_by_task = nullptr;
        freeobject(v);
    }
}

TEST_F(TimeValues, TaskMayFreeItsValue)
{
    // Each way the task runs through the value: the value must not be touched afterwards.
    struct Case {
        const char* name;
        t_atom_long flags;
        std::vector<atom> atoms;
        void (*start)(t_timevalue*);
    };
    const Case cases[] = {
        {"scheduled, fixed", TIME_FLAGS_USECLOCK | TIME_FLAGS_USEQUEUE, {num(100), sym("ms")},
         [](t_timevalue* v) { time_schedule(v, nullptr); }},
        {"limited, at once", TIME_FLAGS_USECLOCK | TIME_FLAGS_USEQUEUE, {num(100), sym("ms")},
         [](t_timevalue* v) { time_schedule_limit(v, nullptr); }},
        {"limited, deferred", TIME_FLAGS_USECLOCK | TIME_FLAGS_USEQUEUE, {num(100), sym("ms")},
         [](t_timevalue* v) {
             // The first limited call runs the task at once, so the mark is taken off to let the
             // value survive it. The mark then goes back on for the second call, which falls
             // inside the 100 ms interval and is deferred, so the free happens in the clock's
             // callback.
             s_freed_by_task = nullptr;
             time_schedule_limit(v, nullptr);
             s_freed_by_task = v;
             time_schedule_limit(v, nullptr);
         }},
        {"limited, on the transport", TIME_FLAGS_USECLOCK | TIME_FLAGS_USEQUEUE, {num(480), sym("ticks")},
         [](t_timevalue* v) { time_schedule_limit(v, nullptr); }},
    };
    itm_resume(tb);
    for (const Case& c : cases) {
        runs.clear();
        // Made without the fixture's helper, because the task frees this value and TearDown must
        // not do so again.
        t_timevalue* v = time_new(owner, gensym(""), kiv::objects::as_method(&freeing_task), c.flags);
        ASSERT_NE(v, nullptr);
        set(v, c.atoms);
        s_freed_by_task = v;
        c.start(v);
        // Runs far past both intervals, 100 ms and 500 ms, so that a clock still pending for the
        // freed value would come due within the test.
        run_to(now() + 2000);
        EXPECT_EQ(s_freed_by_task, nullptr) << c.name;
        EXPECT_FALSE(runs.empty()) << c.name;
    }
}

// Limited runs must not stay blocked once the deferred run is over or was stopped, whichever
// way the value's clocks call the task.
TEST_F(TimeValues, LimitedRunsResumeAfterADeferredRun)
{
    struct Case {
        const char* name;
        t_atom_long flags;
        std::vector<atom> atoms;
        double interval_ms;
    };
    // The cases cross two clocks with two ways of calling the task. At 120 beats a minute 96 ticks
    // last 96 / 480 x 500 = 100 ms, so all four share the same expected times.
    const Case cases[] = {
        {"fixed, own callback", TIME_FLAGS_USECLOCK | TIME_FLAGS_USEQUEUE, {num(100), sym("ms")}, 100},
        {"fixed, owner's task", TIME_FLAGS_USECLOCK, {num(100), sym("ms")}, 100},
        {"transport, own callback", TIME_FLAGS_USECLOCK | TIME_FLAGS_USEQUEUE, {num(96), sym("ticks")}, 100},
        {"transport, owner's task", TIME_FLAGS_USECLOCK, {num(96), sym("ticks")}, 100},
    };
    itm_resume(tb);
    for (const Case& c : cases) {
        runs.clear();
        t_timevalue* v = value(c.flags, "");
        set(v, c.atoms);
        const double start = now();
        for (double t = start; t < start + 500; t += 10) {
            run_to(t);
            time_schedule_limit(v, nullptr);
        }
        run_to(start + 550);
        // One run at start, then five deferred ones 100 ms apart up to start + 500. If the
        // deferred run did not clear its pending state, the count would stop at two.
        EXPECT_EQ(runs.size(), 6u) << c.name;

        // A stopped deferred run does not block the next ones.
        runs.clear();
        // The last run was at start + 500, so the interval is long over and the next limited call
        // runs at once.
        run_to(start + 1000);
        time_schedule_limit(v, nullptr);
        run_to(start + 1010);
        time_schedule_limit(v, nullptr);
        // The call at start + 1010 was put off to start + 1100, and the stop cancels it. It must
        // also clear the pending state, or the call at start + 1200 would be taken for one already
        // waiting and be dropped.
        time_stop(v);
        run_to(start + 1200);
        time_schedule_limit(v, nullptr);
        // The two runs are those at start + 1000 and start + 1200.
        EXPECT_EQ(runs.size(), 2u) << c.name;
    }
}

TEST_F(TimeValues, PhaseAndSlope)
{
    t_timevalue* v = value(0);
    set(v, {num(480), sym("ticks")});
    // 720 ticks are one and a half lengths of 480, so the phase is the remaining half.
    itm_seek(tb, 0, 720);
    double phase = -1, slope = -1, ticks = -1;
    time_getphase(v, &phase, &slope, &ticks);
    EXPECT_DOUBLE_EQ(phase, 0.5);
    EXPECT_EQ(slope, 0.0);  // stopped
    EXPECT_DOUBLE_EQ(ticks, 720.0);
    itm_resume(tb);
    time_getphase(v, &phase, &slope, nullptr);
    // The slope is phase per sample: 480 ticks last 500 ms, which is 22050 samples at 44100 a
    // second.
    EXPECT_DOUBLE_EQ(slope, 1.0 / 22050.0);

    t_timevalue* fixed = value(0, "fixedonly");
    set(fixed, {num(30), sym("ms")});
    // A fixed value has no place on the transport, so its phase is 0. The outputs that are not
    // wanted may be null.
    time_getphase(fixed, &phase, nullptr, nullptr);
    EXPECT_EQ(phase, 0.0);
}

TEST_F(TimeValues, PositiveMinimumRefusesSmallerValues)
{
    t_timevalue* v = value(TIME_FLAGS_POSITIVE);
    t_timevalue* plain = value(0, "ticksonly");
    atom minimum[2] = {num(10), sym("ms")};
    // The minimum exists just for values made with TIME_FLAGS_POSITIVE; on another value, setting
    // it reports an error.
    EXPECT_NE(object_attr_setvalueof(plain, gensym("positiveminimum"), 2, minimum), 0);
    ASSERT_EQ(object_attr_setvalueof(v, gensym("positiveminimum"), 2, minimum), 0);
    set(v, {num(20), sym("ms")});
    set(v, {num(5), sym("ms")});
    // 5 ms lies below the minimum of 10, so the set is refused and the earlier 20 stays. It is not
    // raised to 10.
    EXPECT_DOUBLE_EQ(time_getms(v), 20.0);
    set(v, {num(30), sym("ms")});
    EXPECT_DOUBLE_EQ(time_getms(v), 30.0);
}

TEST_F(TimeValues, ChangingTheTransportMovesThePendingClock)
{
    t_timevalue* v = value(TIME_FLAGS_USECLOCK);
    set(v, {num(480), sym("ticks")});
    itm_resume(tb);
    time_schedule(v, nullptr);
    // Looks inside the value: once scheduled, its clock is attached to the transport it counts on.
    ASSERT_EQ(v->tbclock->timebase, tb);
    EXPECT_EQ(object_attr_getsym(owner, gensym("transport")), gensym("internal"));
    ASSERT_EQ(object_attr_setsym(owner, gensym("transport"), gensym("tv_other")), 0);
    // The pending clock is taken off the old transport and is not started on the new one. The
    // owner is sent reschedule instead, and it is up to the owner to schedule again.
    EXPECT_EQ(v->tbclock->timebase, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"reschedule"}));
    EXPECT_EQ(time_getitm(v), itm_getnamed(gensym("tv_other"), nullptr, nullptr, 0));
    EXPECT_EQ(object_attr_getsym(owner, gensym("transport")), gensym("tv_other"));
}

TEST_F(TimeValues, ValuesWithoutClocksDoNotSchedule)
{
    // Without TIME_FLAGS_USECLOCK there is nothing to schedule with, and all four calls must do
    // nothing, even the ones that would otherwise run the task at once.
    t_timevalue* v = value(0);
    set(v, {num(10), sym("ms")});
    time_schedule(v, nullptr);
    time_now(v, nullptr);
    time_schedule_limit(v, nullptr);
    time_stop(v);
    run_to(5000);
    EXPECT_TRUE(runs.empty());
}

TEST_F(TimeValues, FreedValueHearsNothingMore)
{
    // A freed value must leave the global transport's listeners.
    t_timevalue* v = value(0);
    set(v, {sym("1.0.0")});
    freeobject(v);
    // The value is already freed, so it must leave the list before TearDown walks it.
    values.clear();
    // 5/4 differs from the 4/4 set at the start, so this is a real change for the transport to
    // announce. A value still listening would be reached after its memory was gone.
    itm_settimesignature(tb, 5, 4);
    EXPECT_EQ(time_getnamed(owner, gensym("interval")), nullptr);
}

TEST_F(TimeValues, AttributeReadsAndWritesTheValue)
{
    t_timevalue* v = value(0);
    atom in[2] = {num(250), sym("ms")};
    // Set through the owner, read through the value: the attribute finds the value by the name
    // they share.
    ASSERT_EQ(object_attr_setvalueof(owner, gensym("interval"), 2, in), 0);
    EXPECT_DOUBLE_EQ(time_getms(v), 250.0);
    t_atom_long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(owner, gensym("interval"), &ac, &av), 0);
    ASSERT_EQ(ac, 2);
    EXPECT_DOUBLE_EQ(atom_getfloat(av), 250.0);
    EXPECT_EQ(atom_getsym(av + 1), gensym("ms"));
    // Count and pointer went in as zero and null, so the getter allocated the atoms and the caller
    // has to free them.
    sysmem_freeptr(av);

    // A bare number is samples where the attribute says so.
    t_timevalue* f = value(TIME_FLAGS_FIXEDONLY, "fixedonly");
    atom bare = num(44100);
    ASSERT_EQ(object_attr_setvalueof(owner, gensym("fixedonly"), 1, &bare), 0);
    // 44100 samples at 44100 a second are 1000 ms.
    EXPECT_DOUBLE_EQ(time_getms(f), 1000.0);
}

TEST(TimeAttribute, DeclaresStyleUnitsAndCompanionsByFlag)
{
    ASSERT_EQ(kiv_core_init(6), 0);
    kivclass* c = owner_class();
    auto attr_attr = [c](const char* attr, const char* name) -> std::string {
        long ac = 0;
        atom* av = nullptr;
        if (class_attr_attr_getvalueof(c, gensym(attr), gensym(name), &ac, &av) != 0 || ac < 1)
            return "<none>";
        std::string out;
        for (long i = 0; i < ac; ++i)
            out += (i ? " " : "") + std::string(atom_getsym(av + i)->name);
        sysmem_freeptr(av);
        return out;
    };
    struct Case {
        const char* attr;
        const char* units;
    };
    for (const Case& k : {Case{"interval", "ms hh:mm:ss ticks bars.beats.units notevalues hz samples"},
                          Case{"ticksonly", "ticks bars.beats.units notevalues"},
                          Case{"fixedonly", "ms hh:mm:ss hz samples"}}) {
        EXPECT_EQ(attr_attr(k.attr, "style"), "time") << k.attr;
        EXPECT_EQ(attr_attr(k.attr, "units"), k.units) << k.attr;
        EXPECT_EQ(attr_attr(k.attr, "category"), "Timing") << k.attr;
    }
    EXPECT_EQ(attr_attr("interval", "label"), "Interval");
    for (const char* companion : {"lookahead", "defer", "transport", "eventlist"}) {
        EXPECT_NE(class_attr_get(c, gensym(companion)), nullptr) << companion;
        // Each companion carries the name of the time attribute it belongs to.
        EXPECT_EQ(attr_attr(companion, "timeobj"), "interval") << companion;
    }
    EXPECT_EQ(attr_attr("defer", "style"), "onoff");
    EXPECT_NE(class_attr_attr_get(c, gensym("lookahead"), gensym("invisible")), nullptr);
    EXPECT_NE(class_attr_attr_get(c, gensym("fixedonly"), gensym("sampledefault")), nullptr);

    // A class that asks for none gets none.
    kivclass* bare = class_new("test_timevalue_bare", nullptr, nullptr, sizeof(owner_t), nullptr, 0);
    // Flags of 0 still add the attribute itself. The class is not registered, as the lookups below
    // work on the class pointer.
    class_time_addattr(bare, "delay", nullptr, 0);
    EXPECT_NE(class_attr_get(bare, gensym("delay")), nullptr);
    for (const char* companion : {"lookahead", "defer", "transport", "eventlist"})
        EXPECT_EQ(class_attr_get(bare, gensym(companion)), nullptr) << companion;
}

TEST(TimeAttribute, StartUpRegistersTheClasses)
{
    // Full start-up is used here, not the separate init calls of the fixture, because the test is
    // about what start-up itself registers.
    ASSERT_EQ(kiv_core_init(6), 0);
    for (const char* name : {"itmclock", "time", "itm_interface", "itm"})
        EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
}

}  // namespace
