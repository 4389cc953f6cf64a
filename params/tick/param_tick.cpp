// The automation tick and its hand-over paths.
#include "tick/param_tick.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "kiv/attr.h"
#include "kiv/params.h"
#include "kiv/systhread.h"
#include "owner/param_owner.h"
#include "values/param_values.h"

extern "C" object* param_global_getinstance(void);

namespace kiv::params {

namespace {

constexpr t_atom_long kTickCode = 2304;
constexpr t_atom_long kTickCode2305 = 2305;

// The count is a plain integer in the parameter, so it is reached through an atomic reference to
// keep changes from several threads from being lost.
std::atomic_ref<int32_t> suppress_count(t_param_object* x)
{
    return std::atomic_ref<int32_t>(x->hub_update_suppress);
}

// An increment of 0 marks an idle ramp, which leaves the value alone. A moving ramp also sets
// tick_pending, so a value that is not written in this tick is still written by a later one.
bool advance(double* value, t_param_rampstate* ramp, double now, t_param_object* x)
{
    if (ramp->increment == 0)
        return false;
    param_utils_update_value_from_rampstate(value, ramp, now);
    x->tick_pending = 1;
    return true;
}

void finish_now(t_param_object* x, double now)
{
    if (x->tick_finish)
        x->tick_finish(x, now);
    else
        param_object_tick_finish_apply_modulation(x, now);
}

void finish_in_context(t_param_object* x, HandOver record)
{
    const t_atom_long code = (record.from_2305 ? kTickCode2305 : kTickCode) | (record.write_through ? kWriteThrough : 0);
    double now = 0;
    // The time is read afresh, since a delayed or deferred hand-over runs some time after the tick
    // that asked for it.
    object_getftime(x, &now);
    in_parameter_context(code, x, [x, now] { finish_now(x, now); });
}

// Writes the value into the owner without the hub hearing of it.
void write_suppressed(t_param_object* x, double value)
{
    // While the count is above 0, param_object_tick returns at once, so this write cannot set off
    // another tick of the same parameter. A count, unlike a flag, allows writes to overlap.
    suppress_count(x).fetch_add(1);
    if (x->owner && x->initialized)
        param_object_parameter_arvoval_setter(x, value);
    suppress_count(x).fetch_sub(1);
    x->tick_pending = 0;
}

}  // namespace

// Automation and parameter modulation are added first; the mode then decides how the clip
// modulation e acts on that sum.
double param_object_modulated_value(const t_param_object* x)
{
    const double l = x->parameter_lmin;
    const double h = x->parameter_lmax;
    const double e = x->parameter_clipmodulation_value;
    const auto clip = [l, h](double v) { return std::clamp(v, std::min(l, h), std::max(l, h)); };
    double a = x->parameter_automation_value + x->parameter_parammodulation_value;
    switch (x->parameter_modmode) {
    case kModUnipolar:
        // Moves between the lower bound at e = -1 and a at e = 1. With l = 20, a = 80 and e = 0
        // the result is 40 + 10 = 50, halfway between them.
        return a * (0.5 * e + 0.5) + l * (0.5 - 0.5 * e);
    case kModBipolar:
        // The swing is the distance to the nearer bound. In 0 to 100 with e = 0.5, a = 30 gives 30
        // + 15 = 45 and a = 80 gives 80 + 10 = 90.
        return clip(a + e * (a <= (l + h) / 2 ? a - l : h - a));
    case kModAdditive:
        // The swing is half the range wherever a lies: in 0 to 100, a = 30 and e = 0.5 give 30 +
        // 25 = 55.
        return clip(a + e * 0.5 * (h - l));
    case kModAbsolute:
        return clip(a + e);
    default:
        return a;
    }
}

void param_object_tick_finish_apply_modulation(t_param_object* x, double now)
{
    x->last_tick_time = now;
    write_suppressed(x, param_object_modulated_value(x));
}

void param_object_tick_finish_do_not_apply_modulation(t_param_object* x, double now)
{
    x->last_tick_time = now;
    // Here the clip modulation value takes the place of the automation value instead of being
    // combined with it.
    const bool clip_only = x->parameter_index >= 0 && x->parameter_modmode != kModNone;
    write_suppressed(x, clip_only ? x->parameter_clipmodulation_value : x->parameter_automation_value);
}

void (*param_object_tick_finish_for_new())(t_param_object*, double)
{
    static symbol* const s = gensym("apply_modulation");
    object* global = param_global_getinstance();
    // A missing global object or attribute counts as on; only an explicit 0 picks the other form.
    const bool has = global && object_attr_get(global, s);
    if (has && object_attr_getlong(global, s) == 0)
        return &param_object_tick_finish_do_not_apply_modulation;
    return &param_object_tick_finish_apply_modulation;
}

// Advances the three ramps and then writes the result now, later through the clock, or on the main
// thread through the queue element. It does nothing before the parameter is initialized or during
// a suppressed write.
t_atom_long param_object_tick(t_param_object* x, char force, double now)
{
    if (!x->initialized || suppress_count(x).load() != 0)
        return 0;
    const double d = now - x->last_tick_time;
    // Truncation lets a step back of less than one unit pass: -0.4 becomes 0, while -3 resets the
    // last time.
    if (std::trunc(d) < 0)
        x->last_tick_time = 0;
    // A hand-over still waiting from an earlier tick is dropped, because this tick decides anew
    // and arms the clock again if needed.
    if (x->timing_clock)
        dataclock_unset(x->timing_clock);
    advance(&x->parameter_automation_value, &x->automation_ramp, now, x);
    advance(&x->parameter_parammodulation_value, &x->parammodulation_ramp, now, x);
    const bool clip_moved = advance(&x->parameter_clipmodulation_value, &x->clipmodulation_ramp, now, x);
    if (!clip_moved && !force && !x->tick_pending)
        return 0;
    const t_atom_long word = innermost_context(x);
    // Inside a context of this parameter without the write-through bit, the value is written at
    // once, past both the update limit and the deferral.
    if (word >= 0 && !(word & kWriteThrough)) {
        finish_now(x, now);
        return 0;
    }
    const HandOver record{1, static_cast<char>(word >= 0 && (word & kCodeMask) == kTickCode2305)};
    if (d != 0) {
        // With a limit of 10 and 4 elapsed, the hand-over comes after the remaining 6.
        // last_tick_time moves forward only when a value is finished, so the limit counts from the
        // last finished tick.
        if (x->parameter_speedlim > d) {
            if (!x->timing_clock)
                x->timing_clock = dataclock_new(x, &param_object_speedlim_cfn, nullptr);
            if (x->timing_clock)
                dataclock_fdelay(x->timing_clock, record, x->parameter_speedlim - d);
            return 0;
        }
        if (!systhread_ismainthread() && x->parameter_defer) {
            param_object_defer_set(x, record);
            return 0;
        }
    }
    finish_now(x, now);
    return 0;
}

void param_object_defer_set(t_param_object* x, HandOver record)
{
    if (!x->defer_qelem)
        x->defer_qelem = dataqelem_new(x, &param_object_defer_qfn);
    if (x->defer_qelem)
        dataqelem_set(x->defer_qelem, record);
}

void param_object_speedlim_cfn(void* param, HandOver record)
{
    auto* x = static_cast<t_param_object*>(param);
    // The clock has done its waiting; a deferring parameter still needs the second hop to the main
    // thread.
    if (x->parameter_defer)
        param_object_defer_set(x, record);
    else
        finish_in_context(x, record);
}

void param_object_defer_qfn(void* param, HandOver record)
{
    finish_in_context(static_cast<t_param_object*>(param), record);
}

void param_object_arvo_gesture_begin(t_param_object* x)
{
    static symbol* const s = gensym("begingesture");
    object* device = param_object_get_plugdevice(x);
    if (!device || !param_plugdevice_is_Arvo(device))
        return;
    if (systhread_ismainthread())
        object_method(device, s);
    else if (x->gesture_qelem)
        qelem_set(x->gesture_qelem);
}

}  // namespace kiv::params
