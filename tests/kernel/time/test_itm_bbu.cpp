// Bars, beats and units on a timebase and with explicit signatures, and the distance to the
// next beat or step.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kiv/itm.h"
#include "kiv/itmtime.h"
#include "kiv/obex.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "time/itm_internal.h"
#include "time_fixture.h"

namespace {

using BbuTimebase = kiv::test::TimebaseFixture;

struct TicksToBbu {
    long n, d;
    char position;
    double ticks;
    long bars, beats;
    double units;
};

TEST_F(BbuTimebase, TicksCountInBarsBeatsAndUnitsOfTheSignature)
{
    const TicksToBbu cases[] = {
        {4, 4, 0, 4000, 2, 0, 160},   {4, 4, 1, 4000, 3, 1, 160},  {4, 4, 1, 0, 1, 1, 0},
        {6, 8, 1, 1500, 2, 1, 60},    {2, 2, 1, 600, 1, 1, 600},   {4, 4, 0, -2000, -1, 3, 400},
        {4, 4, 0, -100, 0, 3, 380},   {4, 4, 1, 100.5, 1, 1, 100.5}, {4, 4, 0, 100.5, 0, 0, 100},
        // Before tick 0 positions count negative bars, with no bar 0: bar -1 ends at tick 0.
        {4, 4, 1, -1920, -1, 1, 0},   {4, 4, 1, -1, -1, 4, 479},   {4, 4, 1, -1921, -2, 4, 479},
        {4, 4, 0, -1920, -1, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << "/" << c.d << " pos " << int(c.position) << " " << c.ticks);
        itm_settimesignature(x, c.n, c.d);
        long bars = -99, beats = -99;
        double units = -99;
        itm_tickstobarbeatunits(x, &bars, &beats, &units, c.position, c.ticks);
        EXPECT_EQ(bars, c.bars);
        EXPECT_EQ(beats, c.beats);
        EXPECT_DOUBLE_EQ(units, c.units);
        if (c.position && c.ticks < 0) {
            // And back.
            double ticks = 0;
            itm_barbeatunitstoticks(x, bars, beats, &ticks, 1, units);
            EXPECT_DOUBLE_EQ(ticks, c.ticks);
        }
        if (c.ticks == std::trunc(c.ticks)) {
            // The explicit-signature form counts the same from tick 0.
            long tb = -99, tbeat = -99;
            double tu = -99;
            itm_tickstobarbeatunits_timesig(c.n, c.d, &tb, &tbeat, &tu, c.position, c.ticks);
            EXPECT_EQ(tb, c.bars);
            EXPECT_EQ(tbeat, c.beats);
            EXPECT_DOUBLE_EQ(tu, c.units);
        }
    }
}

struct BbuToTicks {
    char position;
    long bars, beats;
    double units;
    double ticks;
};

TEST_F(BbuTimebase, BarsBeatsAndUnitsGiveTicksIn44)
{
    const BbuToTicks cases[] = {
        {1, 1, 1, 0, 0},       {0, 1, 0, 0, 1920},   {1, 3, 1, 160, 4000},  {0, 2, 0, 160, 4000},
        {0, -1, 3, 400, -2000}, {0, 0, 3, 380, 1820}, {1, 2, 1, 240, 2160}, {0, 2, 1, 240, 4560},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.position) << " " << c.bars << "." << c.beats << "." << c.units);
        double ticks = -99;
        itm_barbeatunitstoticks(x, c.bars, c.beats, &ticks, c.position, c.units);
        EXPECT_DOUBLE_EQ(ticks, c.ticks);
        double plain = -99;
        itm_barbeatunitstoticks_timesig(4, 4, c.bars, c.beats, &plain, c.position, c.units);
        EXPECT_DOUBLE_EQ(plain, c.ticks);
    }
}

TEST_F(BbuTimebase, PositionsAfterASignatureChangeCountFromTheOrigin)
{
    itm_seek(x, 0, 4000);
    itm_settimesignature(x, 3, 4);  // origin: tick 4000 at 3.1.160
    double ticks = -1;
    itm_barbeatunitstoticks(x, 4, 1, &ticks, 1, 0);
    EXPECT_DOUBLE_EQ(ticks, 5280);
    // Before the origin bar: counted from tick 0 in 3/4.
    itm_barbeatunitstoticks_relative(x, 2, 1, &ticks, 0);
    EXPECT_DOUBLE_EQ(ticks, 1440);
    long bars = 0, beats = 0;
    double units = 0;
    itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, 5280);
    EXPECT_EQ(bars, 4);
    EXPECT_EQ(beats, 1);
    EXPECT_DOUBLE_EQ(units, 0);
    t_itm_bbu stored{};
    itm_converttickstobbus(x, &stored, ITM_TIME_POSITION, 5280.75);
    EXPECT_EQ(stored.bars, 4);
    EXPECT_EQ(stored.units, 0);  // truncated
}

TEST_F(BbuTimebase, NextBeatAndNextUnitMeasureFromTheCurrentPosition)
{
    struct Case {
        double at, step, next;  // step 0: the beat
    };
    const Case cases[] = {{100, 0, 380}, {480, 0, 0}, {250, 240, 230}, {250, -240, 0}, {250, NAN, 0}, {0, 0, 0},
                          // Before tick 0 the next beat or step is the one nearer zero.
                          {-100, 0, 100}, {-100, 240, 100}, {-480, 0, 0}, {-500, 240, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at << " step " << c.step);
        itm_seek(x, 0, c.at);
        EXPECT_DOUBLE_EQ(c.step == 0 ? itm_nextbeat(x) : itm_nextunit(x, c.step), c.next);
    }
    // The beat follows the signature: 6/8 beats are 240 ticks.
    itm_settimesignature(x, 6, 8);
    itm_seek(x, 0, 100);
    EXPECT_DOUBLE_EQ(itm_nextbeat(x), 140);
}

TEST_F(BbuTimebase, ExtremeTicksAndSignaturesStayDefined)
{
    long bars = 0, beats = 0;
    double units = 0;
    for (double t : {1e300, -1e300, DBL_MAX, double(INFINITY), double(NAN), 1e17 + 1, 9.3e18}) {
        SCOPED_TRACE(t);
        // Beats stay within the bar, whichever form counts.
        itm_tickstobarbeatunits(x, &bars, &beats, &units, 0, t);
        EXPECT_TRUE(beats >= 0 && beats <= 4) << beats;
        itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, t);
        EXPECT_TRUE(beats >= 1 && beats <= 4) << beats;
        itm_tickstobarbeatunits_timesig(4, 4, &bars, &beats, &units, 1, t);
        EXPECT_TRUE(beats >= 1 && beats <= 4) << beats;
        itm_tickstobarbeatunits_timesig(4, 4, &bars, &beats, &units, 0, t);
        EXPECT_TRUE(beats >= 0 && beats <= 4) << beats;
    }
    // A signature of no beats counts as one beat of a whole note.
    itm_tickstobarbeatunits_timesig(0, 0, &bars, &beats, &units, 0, 2000);
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(beats, 0);
    EXPECT_DOUBLE_EQ(units, 80);
    double ticks = 0;
    itm_barbeatunitstoticks(x, LONG_MAX, LONG_MIN, &ticks, 1, 0);
    EXPECT_TRUE(std::isfinite(ticks));
    itm_barbeatunitstoticks_timesig(4, 4, LONG_MIN, LONG_MAX, &ticks, 1, 0);
    EXPECT_TRUE(std::isfinite(ticks));
    // An origin a clock source announced at an extreme bar and beat.
    for (t_atom_long origin : {LLONG_MIN, LLONG_MAX}) {
        x->origin_bar = origin;
        x->origin_beat = origin;
        itm_barbeatunitstoticks(x, 5, 1, &ticks, 1, 0);
        EXPECT_TRUE(std::isfinite(ticks));
    }
}

}  // namespace
