// Timebases under hostile use: sources freed before their timebases, huge or non-finite
// tempos and resolutions, huge positions and signatures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/hashtab.h"
#include "kiv/itm.h"
#include "kiv/obex.h"
#include "kiv/sched.h"
#include "kiv/systhread.h"
#include "kiv/symbol.h"
#include "support/log_capture.h"
#include "time_fixture.h"
#include "time/itm_internal.h"

namespace {

std::string fresh(const char* base)
{
    static int n = 0;
    return std::string(base) + "_hostile_" + std::to_string(++n);
}

// A timebase on a scheduler of its own, current on this thread, whose time the test sets.
class HostileTimebase : public kiv::test::TimebaseFixture {
protected:
    t_plugsync updated()
    {
        t_plugsync r{};
        object_method(x, gensym("to_plugsync_info"), &r);
        return r;
    }
};

// A source freed first (here while another scheduler is current) leaves the table, and its
// timebase goes back to the built-in source instead of keeping a dangling pointer.
TEST_F(HostileTimebase, FreeingItsNamedSourceReturnsTheTimebaseToTheBuiltInOne)
{
    symbol* name = gensym(fresh("src").c_str());
    t_itm_clocksource* cs = itm_clocksource_getnamed(name, 1);
    ASSERT_NE(cs, nullptr);
    object_attr_setsym(x, gensym("clocksource"), name);
    ASSERT_EQ(itm_gettempo(x), 127.0);

    scheduler_set(previous);
    object_free(cs);
    scheduler_set(s);
    EXPECT_EQ(itm_clocksource_getnamed(name, 0), nullptr);
    EXPECT_EQ(object_attr_getsym(x, gensym("clocksource")), gensym("internal"));
    EXPECT_EQ(object_attr_getlong(x, gensym("externalsync")), 0);
    EXPECT_EQ(itm_gettempo(x), 120.0);
    itm_resume(x);
    scheduler_settime(s, 1100);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 96.0);
    // A new source of the name is a new object, and the timebase can follow it again.
    t_itm_clocksource* again = itm_clocksource_getnamed(name, 1);
    ASSERT_NE(again, nullptr);
    object_attr_setsym(x, gensym("clocksource"), name);
    EXPECT_EQ(itm_gettempo(x), 127.0);
}

// Tempos and resolutions that would make the rates infinite are refused or kept finite, so the
// position never becomes NaN.
TEST_F(HostileTimebase, NonFiniteTempoAndResolutionAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {inf, std::nan("")}) {
        itm_setresolution(bad);
        EXPECT_EQ(itm_getresolution(), 480.0) << bad;
    }

    kiv::test::LogCapture log;
    object_attr_setfloat(x, gensym("tempo"), inf);
    EXPECT_EQ(itm_gettempo(x), 120.0);
    for (int i = 0; i < 2000 && !log.contains("cannot set master clock tempo to infinity"); ++i)
        systhread_sleep(5);
    EXPECT_TRUE(log.contains("cannot set master clock tempo to infinity"));

    // The largest finite tempo is taken, with finite rates.
    object_attr_setfloat(x, gensym("tempo"), 1e308);
    EXPECT_TRUE(std::isfinite(x->ticks_per_ms));
    itm_resume(x);
    EXPECT_EQ(itm_getticks(x), 0.0);
}

// Positions far beyond any bar number a 64-bit integer holds, or signatures whose beat is a
// vanishing fraction of a tick, still count a positive bar and a beat within the bar.
TEST_F(HostileTimebase, HugePositionsCountBarsAndBeatsInRange)
{
    struct Case {
        const char* what;
        long denominator;
        double tempo;
        double seek_to;
        double run_ms;
    };
    const Case cases[] = {
        {"huge tempo, running 1 ms", 4, 1e308, 0, 1},
        {"huge denominator, 1e6 ticks", std::numeric_limits<long>::max(), 120, 1e6, 0},
        {"seek to 1e300 ticks", 4, 120, 1e300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t_itm* t = itm_new(gensym(fresh("big").c_str()), s, nullptr);
        ASSERT_NE(t, nullptr);
        scheduler_settime(s, 1000);
        itm_settimesignature(t, 4, c.denominator);
        object_attr_setfloat(t, gensym("tempo"), c.tempo);
        itm_seek(t, 0, c.seek_to);
        itm_resume(t);
        scheduler_settime(s, 1000 + c.run_ms);
        t_plugsync r{};
        object_method(t, gensym("to_plugsync_info"), &r);
        EXPECT_GT(r.bar, 0);
        EXPECT_GE(r.beat, 1);
        EXPECT_LE(r.beat, 4);
        object_free(t);
    }
}

// Releasing the global timebase more often than it was referenced never frees it: the record
// bound to "##plugsync_host##" stays usable.
TEST_F(HostileTimebase, TheGlobalTimebaseOutlivesExtraReleases)
{
    t_itm* g = itm_getglobal();
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 4; ++i)
        itm_dereference(g);
    EXPECT_EQ(itm_getnamed(gensym("internal"), nullptr, nullptr, 0), g);
    auto record = static_cast<t_plugsync*>(gensym("##plugsync_host##")->binding);
    ASSERT_NE(record, nullptr);
    record->update(record);
    EXPECT_EQ(record->valid, PLUGSYNC_VALID);
    EXPECT_EQ(itm_gettempo(g), 120.0);
    for (int i = 0; i < 4; ++i)
        itm_reference(g);
}

}  // namespace
