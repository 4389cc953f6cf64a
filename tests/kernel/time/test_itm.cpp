// Timebases: defaults, running, tempo, conversions, clock sources, lookups, time-signature
// origins, notifications from sources and the host sync record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/core.h"
#include "kiv/eventcontext.h"
#include "kiv/hashtab.h"
#include "kiv/itm.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "support/log_capture.h"
#include "time/itm_internal.h"

namespace {

// Timebases and clock sources are found by name across the whole process, so a repeated base name
// would return an object left by an earlier test. The counter prevents that.
std::string unique(const char* base)
{
    static int n = 0;
    return std::string(base) + "_" + std::to_string(++n);
}

// The parts of start-up the timebase stands on, in start-up order.
void start_kernel_parts()
{
    // This runs again for each test in the process, so all four calls have to tolerate being
    // repeated.
    systhread_init();
    obex_init();
    scheduler_init();
    itm_initclass();
}

// A client that records the notifications (other than attribute changes) of the objects it is attached to.
struct listener {
    // The object header must come first, since object_alloc's result is cast to this type and the
    // kernel treats the pointer as an object.
    object ob;
    // Borrowed, not owned: it must be set before the listener is attached and must outlive the
    // attachment.
    std::vector<std::string>* heard;
};

void listener_notify(listener* l, symbol*, symbol* msg, void*, void*)
{
    // Attribute changes are left out because the tests compare complete lists, and setting a tempo
    // or a clock source would add entries to them.
    if (msg != gensym("attr_modified"))
        l->heard->push_back(msg->name);
}

kivclass* listener_class()
{
    // The static initialiser registers the class once per process, however many fixtures ask for
    // it.
    static kivclass* c = [] {
        kivclass* k = class_new("test_itm_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&listener_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// A timebase on a scheduler of its own, current on this thread, whose time the test sets.
class Timebase : public ::testing::Test {
protected:
    t_scheduler* s = nullptr;
    t_scheduler* previous = nullptr;
    t_itm* x = nullptr;
    listener* client = nullptr;
    std::vector<std::string> heard;

    void SetUp() override
    {
        start_kernel_parts();
        s = scheduler_new(nullptr, nullptr, nullptr);
        ASSERT_NE(s, nullptr);
        scheduler_is_run_by_pluginterface(s);
        previous = scheduler_set(s);
        // The clock starts at 1000 rather than 0, so a time base that was never taken can be told
        // from one taken at creation. Later times count from here: at(1100) means 100 ms have
        // passed.
        at(1000);
        x = itm_new(gensym(unique("tb").c_str()), s, nullptr);
        ASSERT_NE(x, nullptr);
        client = static_cast<listener*>(object_alloc(listener_class()));
        client->heard = &heard;
        ASSERT_EQ(object_attach_byptr(client, x), 0);
    }

    void TearDown() override
    {
        // The listener lets go while the timebase still exists, and both are freed before the
        // scheduler the timebase runs on. The thread's former scheduler is put back first, so that
        // the current one is not a freed object.
        object_detach_byptr(client, x);
        freeobject(client);
        if (x)
            object_free(x);
        scheduler_set(previous);
        freeobject(s);
        // The resolution is shared by all timebases, so a test that changes it would alter the
        // tick rates in later ones.
        itm_setresolution(480);
    }

    void at(double ms) { scheduler_settime(s, ms); }

    void notify(const char* msg, void* data)
    {
        // Calls the notify method directly, without attaching the timebase to a sender, so a test
        // controls the message and its data exactly.
        object_method(x, gensym("notify"), gensym("src"), gensym(msg), nullptr, data);
    }
};

TEST_F(Timebase, NewInternalTimebaseStartsStoppedAtDefaults)
{
    EXPECT_EQ(itm_getticks(x), 0.0);
    EXPECT_EQ(itm_getstate(x), 0);
    EXPECT_EQ(itm_gettempo(x), 120.0);
    long n = 0, d = 0;
    itm_gettimesignature(x, &n, &d);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(itm_getsr(x), 44100.0);
    EXPECT_EQ(object_attr_getfloat(x, gensym("sr")), 44100.0);
    EXPECT_EQ(object_attr_getsym(x, gensym("clocksource")), gensym("internal"));
    EXPECT_EQ(object_attr_getlong(x, gensym("externalsync")), 0);
    // The sample rate cannot be set.
    EXPECT_NE(object_attr_setfloat(x, gensym("sr"), 48000.0), 0);
    EXPECT_EQ(itm_getsr(x), 44100.0);
}

TEST_F(Timebase, ResumeRunsAtTempoTimesResolutionAndPauseHolds)
{
    itm_resume(x);
    EXPECT_EQ(itm_getstate(x), 1);
    at(1100);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 96.0);  // 0.96 ticks per ms at 120 and R = 480
    itm_pause(x);
    // The 400 ms after the pause must add nothing; if they counted, the position would be 480.
    at(1500);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 96.0);
    EXPECT_EQ(itm_getstate(x), 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(Timebase, TempoChangesKeepThePositionAndRefuseZeroOrLess)
{
    itm_resume(x);
    at(1100);
    object_attr_setfloat(x, gensym("tempo"), 120.0);  // the tempo already set: nothing re-taken
    // Taking the bases again here would give 96 ticks and 1000 + 100 ms, so the unchanged values
    // show that an equal tempo is ignored.
    EXPECT_EQ(x->tick_base, 0.0);
    EXPECT_EQ(x->time_base, 1000.0);

    object_attr_setfloat(x, gensym("tempo"), 60.0);
    at(1200);
    // The 96 ticks made at the old tempo stay, and 100 ms at 60 beats per minute add 100 * 60 *
    // 480 / 60000 = 48.
    EXPECT_DOUBLE_EQ(itm_getticks(x), 96.0 + 48.0);

    kiv::test::LogCapture log;
    object_attr_setfloat(x, gensym("tempo"), -5.0);
    EXPECT_EQ(itm_gettempo(x), 60.0);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 144.0);
    // The message may reach the log with a delay, so the loop polls for up to ten seconds and ends
    // as soon as it is there.
    for (int i = 0; i < 2000 && !log.contains("cannot set master clock tempo negative or zero"); ++i)
        systhread_sleep(5);
    EXPECT_TRUE(log.contains("cannot set master clock tempo negative or zero"));
}

// At tempo 120 a beat lasts 500 ms and counts as 480 ticks in a conversion, so the rows at
// resolution 960 expect the same numbers as those at 480.
TEST_F(Timebase, ConversionsUseFourHundredEightyTicksWhateverTheResolution)
{
    struct Case {
        double resolution;
        double (*fn)(t_itm*, double);
        double in;
        double out;
    };
    const Case cases[] = {
        {480, itm_tickstoms, 480, 500},     {960, itm_tickstoms, 480, 500}, {480, itm_mstoticks, 500, 480},
        {960, itm_mstoticks, 500, 480},     {480, itm_mstosamps, 1000, 44100}, {480, itm_sampstoms, 44100, 1000},
    };
    for (const Case& c : cases) {
        itm_setresolution(c.resolution);
        EXPECT_DOUBLE_EQ(c.fn(x, c.in), c.out) << c.resolution << " " << c.in;
    }
    // The resolution does change the running rate.
    itm_setresolution(960);
    itm_sync(x);
    // Cleared because the result to be checked, 60 * 960 / 60000 = 0.96, equals the rate at tempo
    // 120 and resolution 480. Without this, a stale value could pass.
    x->ticks_per_ms = 0;
    object_attr_setfloat(x, gensym("tempo"), 60.0);
    EXPECT_DOUBLE_EQ(x->ticks_per_ms, 0.96);
}

TEST_F(Timebase, ResolutionOfZeroOrLessIsRefused)
{
    // Tiny, fractional and huge values are refused like zero and negative ones, and each attempt
    // must leave the earlier 480 untouched.
    for (double bad : {0.0, -480.0, 1e-300, 0.5, 1e300}) {
        itm_setresolution(bad);
        EXPECT_EQ(itm_getresolution(), 480.0) << bad;
    }
}

TEST_F(Timebase, NamedSourceReportsItsNeutralValuesAndOwnsTheTransport)
{
    symbol* name = gensym(unique("src").c_str());
    // With 0 as the last argument this only looks a source up; with 1 it creates a missing one.
    // The next lookup must give the same pointer.
    EXPECT_EQ(itm_clocksource_getnamed(name, 0), nullptr);
    t_itm_clocksource* cs = itm_clocksource_getnamed(name, 1);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(itm_clocksource_getnamed(name, 0), cs);

    object_attr_setsym(x, gensym("clocksource"), name);
    // The source has no functions filled in, so its neutral tempo of 127 is reported, and the tick
    // rate follows it: 127 * 480 / 60000 = 1.016.
    EXPECT_EQ(itm_gettempo(x), 127.0);
    EXPECT_EQ(object_attr_getlong(x, gensym("externalsync")), 1);
    EXPECT_DOUBLE_EQ(x->ticks_per_ms, 127.0 * 480 / 60000);
    itm_resume(x);  // only the built-in source is started here
    EXPECT_EQ(x->running, 0);

    long count = 0;
    symbol** names = nullptr;
    itm_getclocksources(&count, &names);
    bool listed = false;
    for (long i = 0; i < count; ++i)
        listed = listed || names[i] == name;
    // The array of names is allocated by the call and freed by the caller.
    sysmem_freeptr(names);
    EXPECT_TRUE(listed);

    object_attr_setsym(x, gensym("clocksource"), gensym("default"));
    EXPECT_EQ(object_attr_getsym(x, gensym("clocksource")), gensym("internal"));
    EXPECT_EQ(itm_gettempo(x), 120.0);  // the built-in source's tempo, set by the change
}

// A transport outside the kernel: fills in its source's functions and notifies.
double g_outside_tempo = 100.0;
t_atom_long g_outside_state = 0;

void outside_gettempo(t_itm_clocksource*, t_itm*, double* tempo)
{
    *tempo = g_outside_tempo;
}

t_atom_long outside_getstate(t_itm_clocksource*, t_itm*)
{
    return g_outside_state;
}

TEST_F(Timebase, AnOutsideSourceDrivesItsTimebasesThroughNotifications)
{
    // The globals outlive the test, so they are reset for runs that repeat it in one process.
    g_outside_tempo = 100.0;
    g_outside_state = 0;
    symbol* name = gensym(unique("outside").c_str());
    t_itm_clocksource* cs = itm_clocksource_getnamed(name, 1);
    // The functions are filled in before the timebase is made, because its first tempo and rate
    // are read through them: 100 * 480 / 60000 = 0.8.
    cs->gettempo = &outside_gettempo;
    cs->getstate = &outside_getstate;
    t_itm* t = itm_getnamed(name, s, name, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(itm_gettempo(t), 100.0);
    EXPECT_DOUBLE_EQ(t->ticks_per_ms, 0.8);

    g_outside_state = 1;
    // The notice only tells the timebase to ask again; whether it runs is decided by what
    // outside_getstate returns.
    object_notify(cs, gensym("updatestate"), cs);
    EXPECT_EQ(t->running, 1);
    EXPECT_EQ(itm_getstate(t), 1);
    g_outside_tempo = 150.0;
    object_notify(cs, gensym("tempo"), &g_outside_tempo);
    // The new rate is 150 * 480 / 60000 = 1.2.
    EXPECT_DOUBLE_EQ(t->ticks_per_ms, 1.2);
    EXPECT_EQ(t->tempo, 120.0);  // the built-in source's field is not the outside tempo
    g_outside_state = 0;
    object_notify(cs, gensym("updatestate"), nullptr);
    EXPECT_EQ(t->running, 0);
    object_free(t);
    // Freed timebases no longer listen.
    object_notify(cs, gensym("updatestate"), cs);
}

TEST_F(Timebase, LookupsByNameAndScheduler)
{
    // With an empty name, the timebase takes the name of its clock source.
    t_itm* arvo = itm_getnamed(gensym(""), s, gensym("arvo"), 1);
    ASSERT_NE(arvo, nullptr);
    EXPECT_EQ(itm_getname(arvo), gensym("arvo"));
    EXPECT_EQ(object_attr_getsym(arvo, gensym("clocksource")), gensym("arvo"));
    EXPECT_EQ(itm_getnamed(gensym("arvo"), s, nullptr, 0), arvo);
    EXPECT_EQ(itm_getnamed(gensym("<default>"), nullptr, nullptr, 0), itm_getglobal());
    EXPECT_EQ(itm_getname(itm_getglobal()), gensym("internal"));

    // One timebase per scheduler under a name; the table entry passes on when the first goes.
    EXPECT_EQ(itm_getnamed(x->name, nullptr, nullptr, 0), nullptr);
    t_itm* other = itm_getnamed(x->name, nullptr, nullptr, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, x);
    EXPECT_EQ(itm_getnamed(x->name, s, nullptr, 0), x);
    symbol* name = x->name;
    object_detach_byptr(client, x);
    object_free(x);
    // Cleared because the pointer is dangling from here on, and TearDown frees x unless it is
    // null.
    x = nullptr;
    EXPECT_EQ(itm_getnamed(name, nullptr, nullptr, 0), other);
    EXPECT_EQ(itm_getnamed(name, s, nullptr, 0), nullptr);
    // A new timebase holds no counted reference, so this pair takes the count to one and back, and
    // the last release frees it. The lookup after it finds nothing.
    itm_reference(other);
    itm_dereference(other);
    EXPECT_EQ(itm_getnamed(name, nullptr, nullptr, 0), nullptr);
    object_free(arvo);
    // TearDown detaches from x and frees it, so the freed timebase is replaced by a fresh one.
    x = itm_new(gensym(unique("tb").c_str()), s, nullptr);
}

TEST_F(Timebase, AnObjectGetsTheGlobalSchedulerAndItsPatchersDefaultSource)
{
    auto patcher = static_cast<listener*>(object_alloc(listener_class()));
    auto box = static_cast<listener*>(object_alloc(listener_class()));
    symbol* source = gensym(unique("patchsrc").c_str());
    // The source name is stored in the patcher, and the box reaches the patcher through "#P". An
    // empty timebase name makes the lookup follow that path.
    ASSERT_EQ(object_obex_storesym(patcher, gensym("##defaultclocksourcename##"), source), 0);
    ASSERT_EQ(object_obex_storeflags(box, gensym("#P"), patcher, HASHTAB_FLAG_REFERENCE), 0);
    ASSERT_EQ(object_obex_storeflags(box, gensym("#S"), s, HASHTAB_FLAG_DATA), 0);

    // The object's own scheduler is not run by a plug-in interface: the global one is used.
    t_itm* t = itm_getfromarg(box, gensym(""));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->scheduler, scheduler_getglobal());
    EXPECT_EQ(itm_getname(t), source);
    EXPECT_EQ(object_attr_getsym(t, gensym("clocksource")), source);
    // The first call created the timebase, so asking by its name must return that one and not make
    // another.
    EXPECT_EQ(itm_getfromarg(box, source), t);
    EXPECT_EQ(itm_getfromarg(nullptr, gensym("<default>")), itm_getglobal());
    object_free(t);
    freeobject(box);
    freeobject(patcher);
}

TEST_F(Timebase, SignatureChangeMovesTheOrigin)
{
    struct Case {
        char reset;
        double at;
        double ticks;
        t_atom_long bar, beat;
        double units;
    };
    // In 4/4 a bar has 1920 ticks, so 4000 is bar 3, beat 1, 160 units, and 4400 is bar 3, beat 2,
    // 80 units. Without a reset these are kept as the origin. With one, the units drop to 0 and
    // the new bar starts at the change: 4000, still in the first beat, stays bar 3, while 4400
    // becomes bar 4.
    const Case cases[] = {
        {0, 4000, 4000, 3, 1, 160},
        {1, 4000, 4000, 3, 1, 0},
        {1, 4400, 4400, 4, 1, 0},
        {0, 4400, 4400, 3, 2, 80},
    };
    for (const Case& c : cases) {
        t_itm* t = itm_new(gensym(unique("sig").c_str()), s, nullptr);
        object_attr_setlong(t, gensym("resetbarcount"), c.reset);
        itm_seek(t, 0, c.at);
        itm_settimesignature(t, 3, 4);
        EXPECT_EQ(t->origin_ticks, c.ticks);
        EXPECT_EQ(t->origin_bar, c.bar) << c.at << " reset " << int(c.reset);
        EXPECT_EQ(t->origin_beat, c.beat);
        EXPECT_EQ(t->origin_units, c.units);
        EXPECT_EQ(t->numerator, 3);
        // Seeking before the origin counts from tick 0 again.
        itm_seek(t, c.at, 1000);
        EXPECT_EQ(t->origin_ticks, 0.0);
        EXPECT_EQ(t->origin_bar, 1);
        EXPECT_EQ(t->origin_beat, 1);
        EXPECT_EQ(t->origin_units, 0.0);
        object_free(t);
    }
}

TEST_F(Timebase, SignatureOfZeroIsStoredAsOneAndNotifiedOnlyWhenChanged)
{
    // Setting the signature already in force must not notify, which is why the list is still
    // empty.
    itm_settimesignature(x, 4, 4);
    EXPECT_TRUE(heard.empty());
    itm_settimesignature(x, 0, 0);
    EXPECT_EQ(x->numerator, 1);
    EXPECT_EQ(x->denominator, 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"timesigchanged"}));
    itm_seek(x, 0, 5000);  // bars and beats of 1,920 ticks, counted without a division by zero
    EXPECT_EQ(x->origin_ticks, 5000.0);
    EXPECT_EQ(x->origin_units, 1160.0);
    itm_settimesignature(x, -3, 8);
    EXPECT_EQ(x->numerator, 1);
    // The position was counted in the old bars of 1920 ticks: 5000 holds two whole ones, so it is
    // bar 3. Counted in the new 1/8 bars of 240 ticks it would be bar 21.
    EXPECT_EQ(x->origin_bar, 3);
}

TEST_F(Timebase, NotifymultAppliesStateTempoSeekThenSignature)
{
    // The two values of -1 give no origin, so the current position is used; the later signature
    // with 96 and 2 sets its origin ticks and bar itself.
    t_itm_timesig sig{3, 4, -1, -1};
    t_itm_notifymult m{15, 90.0, 0, 4000, x, &sig};
    notify("notifymult", &m);
    EXPECT_EQ(itm_getstate(x), 1);
    EXPECT_EQ(itm_gettempo(x), 90.0);
    // The clock is not advanced after the seek, so the position is exact although the timebase is
    // running.
    EXPECT_DOUBLE_EQ(itm_getticks(x), 4000.0);
    EXPECT_EQ(x->numerator, 3);
    // The signature came after the seek: its origin is the sought position.
    EXPECT_EQ(x->origin_ticks, 4000.0);
    EXPECT_EQ(x->origin_bar, 3);
    EXPECT_EQ(heard, (std::vector<std::string>{"start", "timesigchanged"}));

    // A source on another scheduler's thread is not heard.
    scheduler_set(scheduler_getglobal());
    double tempo = 30.0;
    notify("tempo", &tempo);
    scheduler_set(s);
    EXPECT_EQ(itm_gettempo(x), 90.0);
    notify("tempo", &tempo);
    EXPECT_EQ(itm_gettempo(x), 30.0);

    // The pair holds the old and the new position. Since 100 lies before the origin at 4000, the
    // origin goes back to tick 0.
    double range[2] = {4000, 100};
    notify("seek", range);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 100.0);
    EXPECT_EQ(x->origin_ticks, 0.0);
    t_itm_timesig explicit_origin{6, 8, 96, 2};
    notify("timesigchanged", &explicit_origin);
    EXPECT_EQ(x->origin_ticks, 96.0);
    EXPECT_EQ(x->origin_bar, 2);
    // Null data asks for a stop, so the timebase started above is stopped again.
    notify("updatestate", nullptr);
    EXPECT_EQ(itm_getstate(x), 0);
}

TEST_F(Timebase, TheClockBeingRunGivesItsExactTickTime)
{
    itm_resume(x);
    at(1100);
    x->event_ticks = 1234.5;
    EXPECT_DOUBLE_EQ(itm_getticks(x), 96.0);  // not inside one of its clocks
    // The stored event ticks count only while the current event context names this timebase;
    // before this call the same value was ignored.
    eventcontext_begin(kEventContextTimebase, 0, 0, x);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 1234.5);
    // A seek made inside the clock must replace the event's tick time too, or the rest of that
    // event would still see 1234.5.
    itm_seek(x, 1234.5, 2000);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 2000.0);
    eventcontext_end();
    x->event_ticks = 0;
    // Outside the context the position comes from the bases again, so this shows that the seek
    // moved them as well.
    EXPECT_DOUBLE_EQ(itm_getticks(x), 2000.0);
}

// An audio engine stand-in bound to "dsp" that reports 48 kHz.
struct engine {
    object ob;
};

void engine_getsr(engine*, double* sr)
{
    *sr = 48000.0;
}

TEST_F(Timebase, HostSyncRecordFollowsPositionSignatureAndRates)
{
    struct Case {
        long n, d;
        double at;
        bool with_engine;
        t_atom_long bar, beat;
        double units_fraction;
        float beat_length;
        double samples_per_quarter;
    };
    // In 6/8 a beat is 240 ticks and a bar 1440, so 2640 leaves 1200 in bar 2, five whole beats,
    // which is beat 6 with fraction 0. A beat there is half a quarter note. A quarter at tempo 120
    // takes 22050 samples at the default rate and 24000 at the engine's 48 kHz.
    const Case cases[] = {
        {4, 4, 4000, false, 3, 1, 160.0 / 480, 1.0f, 60 * 44100.0 / 120},
        {6, 8, 2640, true, 2, 6, 0, 0.5f, 60 * 48000.0 / 120},
    };
    kivclass* ec = class_new("test_itm_engine", nullptr, nullptr, sizeof(engine), nullptr, 0);
    class_addmethod(ec, kiv::objects::as_method(&engine_getsr), "getsr", atomtype_cant, 0);
    class_register(gensym("nobox"), ec);
    auto eng = static_cast<engine*>(object_alloc(ec));
    for (const Case& c : cases) {
        t_itm* t = itm_new(gensym(unique("sync").c_str()), s, nullptr);
        itm_settimesignature(t, c.n, c.d);
        itm_seek(t, 0, c.at);
        // The binding is global to the process, so it is set only around the call and cleared
        // before the engine is freed.
        gensym("dsp")->binding = c.with_engine ? eng : nullptr;
        // Zeroed first, so that the values checked below come from the call.
        t_plugsync r{};
        object_method(t, gensym("to_plugsync_info"), &r);
        gensym("dsp")->binding = nullptr;
        EXPECT_EQ(r.valid, PLUGSYNC_VALID);
        EXPECT_EQ(r.timebase, t);
        // The position is given in quarter notes of 480 ticks: 4000 becomes about 8.33.
        EXPECT_DOUBLE_EQ(r.position, c.at / 480);
        EXPECT_EQ(r.numerator, c.n);
        EXPECT_EQ(r.denominator, c.d);
        EXPECT_EQ(r.beat_length, c.beat_length);
        EXPECT_EQ(r.bar, c.bar) << c.at;
        EXPECT_EQ(r.beat, c.beat) << c.at;
        EXPECT_DOUBLE_EQ(r.units_fraction, c.units_fraction);
        EXPECT_DOUBLE_EQ(r.samples_per_quarter, c.samples_per_quarter);
        EXPECT_EQ(r.tempo, 120.0);
        EXPECT_EQ(r.state, 0);
        object_free(t);
    }
    freeobject(eng);
}

TEST(TimebaseGlobal, PublishedRecordAndSchedulerNotices)
{
    start_kernel_parts();
    // Already called by start_kernel_parts; the repetition shows that a second call still leaves a
    // usable global timebase.
    itm_initclass();
    t_itm* g = itm_getglobal();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(itm_getname(g), gensym("internal"));
    // The record is published through the symbol's binding, and it is the timebase's own, not a
    // copy.
    auto record = static_cast<t_plugsync*>(gensym("##plugsync_host##")->binding);
    ASSERT_EQ(record, g->plugsync);
    EXPECT_EQ(record->timebase, g);
    EXPECT_EQ(record->update != nullptr, true);
    EXPECT_EQ(record->beat_length, 1.0f);
    // The record is not valid until its update function has filled it in, so a reader has to call
    // that first.
    EXPECT_EQ(record->valid, 0);
    record->update(record);
    EXPECT_EQ(record->valid, PLUGSYNC_VALID);

    // The global timebase survives its references, and passes on the scheduler's stop and resume.
    itm_reference(g);
    itm_dereference(g);
    // One release more than there are references. An ordinary named timebase would be gone after
    // the first, but the global one must remain and still be found by name.
    itm_dereference(g);
    EXPECT_EQ(itm_getglobal(), g);
    EXPECT_EQ(itm_getnamed(gensym("internal"), nullptr, nullptr, 0), g);

    std::vector<std::string> heard;
    auto client = static_cast<listener*>(object_alloc(listener_class()));
    client->heard = &heard;
    ASSERT_EQ(object_attach_byptr(client, g), 0);
    sched_stop();
    sched_restart();
    // Detached and freed while the global timebase lives on, because otherwise later notices would
    // go to a dead listener and a vector that has left scope.
    object_detach_byptr(client, g);
    freeobject(client);
    EXPECT_EQ(heard, (std::vector<std::string>{"schedsuspended", "schedresumed"}));
}

}  // namespace
