// The automation tick on a scheduler of the test's own time: the update limit, forced and
// deferred hand-overs, and how automation and modulation combine.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../param/param_fixture.h"
#include "kiv/qelem.h"
#include "hub/param_hub.h"
#include "kiv/params.h"
#include "kiv/sched.h"
#include "tick/param_tick.h"
#include "values/param_values.h"

namespace kiv::test {
namespace {

using namespace kiv::params;

// A registered Int parameter (0..127) whose clock and time follow a scheduler the test runs.
class ParamTickTest : public ParamObjectTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since box() and param() below build on what it sets up.
        ParamObjectTest::SetUp();
        clock = scheduler_new(nullptr, nullptr, nullptr);
        scheduler_is_run_by_pluginterface(clock);
        scheduler_run(clock, 0);
        owner = box();
        x = param(owner);
        ASSERT_NE(x, nullptr);
        object_attr_setlong(x, sym("parameter_type"), kParamInt);
        object_attr_setsym(x, sym("parameter_longname"), sym("Gain"));
        ASSERT_TRUE(x->initialized);
        object_obex_storeflags(x, sym("#S"), clock, 2);
        if (x->timing_clock)
            object_free(x->timing_clock);
        // The timing clock that came with the parameter is not tied to this scheduler, so one on
        // clock takes its place. Without it, scheduler_run(clock, ...) would never fire a
        // hand-over that waits for the update limit.
        x->timing_clock = dataclock_new(x, &param_object_speedlim_cfn, clock);
        x->tick_finish = &param_object_tick_finish_apply_modulation;
        x->parameter_modmode = kModNone;
        // -1 lies outside 0..127, so a test that still reads -1 knows nothing was handed over.
        owner->value = -1;
    }
    void TearDown() override
    {
        ParamObjectTest::TearDown();
        // The scheduler goes last because the parameter's timing clock was made on it.
        object_free(clock);
    }

    // At scheduler time t, the automation moves to v at once and the parameter ticks.
    void tick_to(double t, double v, char force = 0)
    {
        // Time moves first, so a hand-over already due by t fires with the old value before the
        // ramp is replaced. The ramp has duration 0, which makes the tick at t see v itself and
        // not a point on the way to it.
        scheduler_run(clock, t);
        param_utils_set_rampstate(&x->automation_ramp, x->parameter_automation_value, v, t, 0);
        param_object_tick(x, force, t);
    }

    t_scheduler* clock = nullptr;
    vbox* owner = nullptr;
    t_param_object* x = nullptr;
};

TEST_F(ParamTickTest, TheUpdateLimitCollapsesCloseTicksIntoOneLaterHandOver)
{
    // With a limit of 50 ms the tick at 0 goes through, and those at 10 and 20 ms fall inside the
    // limit. They share one later hand-over at 0 + 50, which carries 30; the 20 in between never
    // reaches the owner.
    x->parameter_speedlim = 50;
    tick_to(0, 10);
    EXPECT_EQ(owner->value, 10) << "the first tick hands over at once";
    tick_to(10, 20);
    tick_to(20, 30);
    EXPECT_EQ(owner->value, 10);
    scheduler_run(clock, 49);
    EXPECT_EQ(owner->value, 10);
    scheduler_run(clock, 50);
    EXPECT_EQ(owner->value, 30) << "once, at 50 ms, with the value of the 20 ms tick";
    EXPECT_EQ(x->last_tick_time, 50);
    owner->value = -1;
    // Running far past the limit would show a second hand-over if each of the two held-back ticks
    // had scheduled its own.
    scheduler_run(clock, 200);
    EXPECT_EQ(owner->value, -1) << "no second hand-over";
}

TEST_F(ParamTickTest, OnlyAForcedTickHandsOverWithoutAMovingRamp)
{
    // The value is set directly and the ramp stays untouched, so an unforced tick finds nothing
    // moving.
    x->parameter_automation_value = 42;
    param_object_tick(x, 0, 0);
    EXPECT_EQ(owner->value, -1);
    param_object_tick(x, 1, 0);
    EXPECT_EQ(owner->value, 42);
    // Inside a parameter context without the write-through bit the hand-over is immediate.
    x->parameter_speedlim = 1000;
    // The last hand-over was at 0 ms, so at 5 ms a limit of 1000 would still hold this one back.
    // The owner sees 43 only because the parameter context bypasses the wait.
    x->parameter_automation_value = 43;
    scheduler_run(clock, 5);
    in_parameter_context(2304, x, [this] { param_object_tick(x, 1, 5); });
    EXPECT_EQ(owner->value, 43);
}

TEST_F(ParamTickTest, ATickOffTheMainThreadReachesADeferringOwnerOnTheMainThread)
{
    x->parameter_defer = 1;
    // At 100 ms a limit of 1 ms has run out, which leaves the deferral as the only reason for the
    // owner to wait.
    x->parameter_speedlim = 1;
    scheduler_run(clock, 100);
    param_utils_set_rampstate(&x->automation_ramp, 0, 77, 100, 0);
    std::thread timer([this] { param_object_tick(x, 0, 100); });
    // Joining before the check means the tick has fully run, so -1 proves a deferral and not a
    // slow thread.
    timer.join();
    EXPECT_EQ(owner->value, -1) << "not on the scheduler thread";
    sched_dequeue();
    EXPECT_EQ(owner->value, 77);
}

// Update-limit hand-overs fire on a scheduler thread while the main thread deletes their
// boxes and the gather frees their parameters.
TEST_F(ParamTickTest, HandOversOnASchedulerThreadNeverMeetAFreedOwnerOrParameter)
{
    // The patcher's boxes and hub follow the test's scheduler meanwhile.
    t_scheduler* own = scheduler_fromobject(p);
    object_obex_storeflags(p, sym("#S"), clock, 2);
    std::vector<std::pair<vbox*, t_param_object*>> made;
    for (int i = 0; i < 40; ++i) {
        vbox* b = box();
        object_obex_storeflags(b, sym("#S"), clock, 2);
        t_param_object* q = param(b);
        ASSERT_NE(q, nullptr);
        object_attr_setlong(q, sym("parameter_type"), kParamInt);
        object_attr_setsym(q, sym("parameter_longname"), sym(("P" + std::to_string(i)).c_str()));
        if (q->timing_clock)
            object_free(q->timing_clock);
        q->timing_clock = dataclock_new(q, &param_object_speedlim_cfn, clock);
        // The limits cycle through 1 to 5 ms, so hand-overs fall due at different distances from
        // the deletion of their box: i = 7 gets 3 ms.
        q->parameter_speedlim = 1 + i % 5;
        made.emplace_back(b, q);
    }
    std::atomic<double> now{0};
    std::atomic<bool> stop{false};
    // This thread keeps running the scheduler to half a millisecond past now, while the main
    // thread alone moves now forward.
    std::thread scheduler_thread([this, &now, &stop] {
        while (!stop)
            scheduler_run(clock, now.load() + 0.5);
    });
    object* hub = parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), 1);
    for (auto [b, q] : made) {
        // Each hand-over waits for the update limit, then the box and its parameter go.
        for (int k = 0; k < 3; ++k) {
            const double t = now.load() + 0.5;
            // The last hand-over is placed 0.5 ms before the tick. As every limit is at least 1
            // ms, the tick cannot go through at once and has to use the timing clock.
            q->last_tick_time = t - 0.5;
            param_utils_set_rampstate(&q->automation_ramp, q->parameter_automation_value, 10 * k, t, 0);
            param_object_tick(q, 0, t);
        }
        // Moving time on by 1 ms makes the shortest waits fall due just as the box is freed.
        now = now.load() + 1;
        object_free(b);
        param_hub_gather(as_hub(hub), 1);
        param_hub_swap_data(as_hub(hub));
    }
    stop = true;
    // The thread must have ended before the patcher gets its own scheduler back and before now and
    // stop, which it holds by reference, go out of scope.
    scheduler_thread.join();
    object_obex_storeflags(p, sym("#S"), own, 2);
}

TEST_F(ParamTickTest, WithoutAppliedModulationTheClipValueIsWrittenForIndexedModulatedParameters)
{
    x->tick_finish = &param_object_tick_finish_do_not_apply_modulation;
    // Automation and clip modulation hold different values, so the number written tells which one
    // was used. 90 needs both an index of 0 and an active mode; an index of -1 or kModNone gives
    // 10.
    x->parameter_automation_value = 10;
    x->parameter_clipmodulation_value = 90;
    const struct {
        t_atom_long index;
        int32_t mode;
        t_atom_long written;
    } cases[] = {{0, kModAdditive, 90}, {-1, kModAdditive, 10}, {0, kModNone, 10}};
    for (const auto& c : cases) {
        x->parameter_index = c.index;
        x->parameter_modmode = c.mode;
        param_object_tick(x, 1, 0);
        EXPECT_EQ(owner->value, c.written) << c.index << " " << c.mode;
    }
}

TEST(ModulatedValue, FollowsTheModeFormulaWithinTheBounds)
{
    // Bipolar scales by the distance to the nearer bound: 0.8 + 0.5 * 0.2 = 0.9. The additive case
    // scales the automation itself: 0.5 - 0.4 * 0.5 = 0.3. kModNone ignores the clip value, and
    // parameter modulation is added after the bounds apply, so 0.9 + 0.5 gives 1.4 although the
    // upper bound is 1.
    const struct {
        int32_t mode;
        double low, high, automation, parammod, clipmod, expected;
    } cases[] = {
        {kModAbsolute, 0, 1, 0.2, 0, 0.5, 0.7},
        {kModAbsolute, 0, 1, 0.2, 0, 1.5, 1.0},
        {kModUnipolar, 0.25, 1, 0.6, 0, 1, 0.6},
        {kModUnipolar, 0.25, 1, 0.6, 0, -1, 0.25},
        {kModBipolar, 0, 1, 0.3, 0, 0.5, 0.45},
        {kModBipolar, 0, 1, 0.8, 0, 0.5, 0.9},
        {kModBipolar, 0, 1, 0.8, 0, -1, 0.6},
        {kModBipolar, 0, 1, 0.8, 0, 4, 1.0},
        {kModAdditive, 0, 1, 0.5, 0, -0.4, 0.3},
        {kModAdditive, 0, 1, 0.5, 0, 2, 1.0},
        {kModNone, 0, 1, 0.9, 0.5, 3, 1.4},
        {kModAbsolute, 0, 1, 0.2, 0.1, 0.5, 0.8},
    };
    for (const auto& c : cases) {
        // A zeroed struct is enough here, with no owner or registration; the fields set below are
        // the whole input of a case.
        t_param_object p{};
        p.parameter_modmode = c.mode;
        p.parameter_lmin = c.low;
        p.parameter_lmax = c.high;
        p.parameter_automation_value = c.automation;
        p.parameter_parammodulation_value = c.parammod;
        p.parameter_clipmodulation_value = c.clipmod;
        // Decimal fractions such as 0.2 have no exact binary form, hence a tolerance and not
        // equality.
        EXPECT_NEAR(param_object_modulated_value(&p), c.expected, 1e-12) << c.mode << " " << c.automation << " " << c.clipmod;
    }
}

}  // namespace
}  // namespace kiv::test
