// Running a time value's task: after the value, now, at most once per interval, on a grid.
#include <cmath>

#include "kiv/schedule.h"
#include "kiv/symbol.h"
#include "time/itm_internal.h"
#include "time/time_value_internal.h"

namespace kiv::time {

namespace {

// The "setclock" object bound to the value's clock name, or null for the scheduler.
t_setclock* bound_setclock(const t_timevalue* v)
{
    // The name's binding is looked up on each call, so an object bound or freed later is noticed.
    // A null result stands for the plain scheduler in the setclock calls.
    static symbol* s_setclock = gensym("setclock");
    void* bound = v->clockname ? v->clockname->binding : nullptr;
    if (!bound || object_isnogood(bound) || object_classname(bound) != s_setclock)
        return nullptr;
    return static_cast<t_setclock*>(bound);
}

// Both clocks are required whatever the unit, because fixed values run on clock and tempo-relative
// ones on tbclock, and a value may change from one kind to the other.
bool has_clocks(const t_timevalue* v)
{
    return v && v->clock && v->tbclock;
}

// The fraction of a tick is dropped, and 0 means no grid.
t_atom_long quantum_of(t_timevalue* quantize)
{
    return quantize ? static_cast<t_atom_long>(std::trunc(time_getticks(quantize))) : 0;
}

double value_scheduler_time(const t_timevalue* v)
{
    double now = 0;
    scheduler_gettime(v->clock->scheduler, &now);
    return now;
}

// With a 100 ms interval, a run at 0 sets the limit to 100. A call at 30 arms the clock for 70 ms
// and marks the run pending, so further calls are ignored until clock_run clears the mark.
void limit_fixed(t_timevalue* v)
{
    const double now = value_scheduler_time(v);
    if (now < v->next_limit) {
        v->pending = 1;
        clock_fdelay(v->clock, v->next_limit - now);
        return;
    }
    // The limit moves on before the task runs, so a task that asks for another limited run is made
    // to wait instead of recursing.
    v->next_limit = now + time_getms(v);
    call_task(v);
}

void limit_relative(t_timevalue* v, t_itm* x, t_timevalue* quantize)
{
    const double p = itm_getticks(x);
    const double d = quantize ? time_calcquantize(v, x, quantize) : time_getticks(v);
    // clock_run reads this pointer when the waiting run fires, so the quantize value must still
    // exist by then.
    v->quantize = quantize;
    // A jump back leaves the limit far ahead.
    if (v->next_limit > p + d + 100)
        v->next_limit = p;
    if (p >= v->next_limit) {
        v->next_limit = p + d;
        call_task(v);
        return;
    }
    v->pending = 1;
    v->tbclock->quantum = quantum_of(quantize);
    itmclock_set(v->tbclock, x, nullptr, v->next_limit);
}

}  // namespace

// Entered when a clock fires or time_tick is called. A run that was waiting under a limit starts
// the next interval from the time it really ran; an ordinary run leaves the limit alone.
void clock_run(t_timevalue* v, TaskCall how)
{
    // Read before the task, which may change the mark. During a waiting run the mark stays set, so
    // a limited request made by the task itself is ignored.
    const bool was_pending = v->pending != 0;
    if (!call_task(v, how))
        return;
    v->pending = 0;
    if (!was_pending)
        return;
    if (is_fixed(v)) {
        v->next_limit = (v->clock ? value_scheduler_time(v) : 0) + time_getms(v);
        return;
    }
    if (t_itm* x = timebase_of(v))
        v->next_limit = itm_getticks(x) + (v->quantize ? time_calcquantize(v, x, v->quantize) : time_getticks(v));
}

}  // namespace kiv::time

using namespace kiv::time;

extern "C" {

// Fixed units count milliseconds on the clock or its setclock. A permanent position is an absolute
// place on the timebase, and the rest is a delay from now, moved to the grid when one is given.
KIV_EXPORT void time_schedule(t_timevalue* v, t_timevalue* quantize)
{
    if (!has_clocks(v))
        return;
    if (is_fixed(v)) {
        setclock_fdelay(bound_setclock(v), v->clock, time_getms(v));
        return;
    }
    t_itm* x = timebase_of(v);
    if (!x)
        return;
    if ((v->flags & TIME_FLAGS_PERMANENT) && (v->flags & TIME_FLAGS_POSITION)) {
        itmclock_set(v->tbclock, x, nullptr, time_getticks(v));
        return;
    }
    const double d = quantize ? time_calcquantize(v, x, quantize) : time_getticks(v);
    itmclock_delay(v->tbclock, x, nullptr, quantum_of(quantize), d);
}

KIV_EXPORT void time_now(t_timevalue* v, t_timevalue* quantize)
{
    if (!has_clocks(v))
        return;
    if (is_fixed(v)) {
        setclock_fdelay(bound_setclock(v), v->clock, 0);
        return;
    }
    t_itm* x = timebase_of(v);
    if (!x)
        return;
    if ((v->flags & TIME_FLAGS_PERMANENT) && (v->flags & TIME_FLAGS_POSITION)) {
        itmclock_set(v->tbclock, x, nullptr, 0);
        return;
    }
    double d = 0;
    if (quantize) {
        // With the ticks at 0, time_getticks gives 0 and time_calcquantize returns just the
        // distance to the next grid line: at tick 100 with a grid of 480 that is 380. The value's
        // own ticks are put back afterwards.
        const double kept = v->ticks;
        v->ticks = 0;
        d = time_calcquantize(v, x, quantize);
        v->ticks = kept;
    }
    itmclock_delay(v->tbclock, x, nullptr, quantize ? static_cast<t_atom_long>(std::trunc(quantize->ticks)) : 0, d);
}

KIV_EXPORT void time_stop(t_timevalue* v)
{
    if (!has_clocks(v))
        return;
    if (is_fixed(v))
        setclock_unset(bound_setclock(v), v->clock);
    else
        itmclock_unset(v->tbclock);
    // A limited run that waited is dropped with its clock.
    v->pending = 0;
}

KIV_EXPORT void time_tick(t_timevalue* v)
{
    if (v)
        clock_run(v, TaskCall::value);
}

// Does nothing while a run is already waiting, so a burst of calls ends in a single deferred run.
KIV_EXPORT void time_schedule_limit(t_timevalue* v, t_timevalue* quantize)
{
    if (!has_clocks(v) || v->pending)
        return;
    if (is_fixed(v)) {
        limit_fixed(v);
        return;
    }
    if (t_itm* x = timebase_of(v))
        limit_relative(v, x, quantize);
}

KIV_EXPORT double time_calcquantize(t_timevalue* v, t_itm* x, t_timevalue* quantize)
{
    if (!v)
        return 0;
    const double q = quantize ? time_getticks(quantize) : 0;
    const double d = time_getticks(v);
    if (q == 0 || !x)
        return d;
    const double target = itm_getticks(x) + d;
    double k = std::trunc(target / q);
    const double f = target / q - k;
    // A grid wider than the delay rounds up, since rounding down could choose a line that has
    // already passed.
    if (f > 0.49 || (f > 0 && q > d))
        k += 1;
    const double e = q * k - target;
    return d + e < 0 ? d - e : d + e;
}

KIV_EXPORT void time_getphase(t_timevalue* v, double* phase, double* slope, double* ticks)
{
    if (!v)
        return;
    if (is_fixed(v)) {
        if (phase)
            *phase = 0;
        return;
    }
    t_itm* x = timebase_of(v);
    const double now = x ? itm_getticks(x) : 0;
    const double i = time_getticks(v);
    if (ticks)
        *ticks = now;
    // At tick 1200 an interval of 480 is half way through: 240 / 480 = 0.5. A zero interval gives
    // 0 instead of a division by zero.
    if (phase)
        *phase = i != 0 ? std::fmod(now, i) / i : 0;
    if (!slope)
        return;
    *slope = 0;
    if (x && itm_getstate(x) && i != 0) {
        const double sr = std::trunc(itm_getsr(x));
        // The slope is the phase gained per sample. At tempo 120 and 480 ticks a beat there are
        // 0.96 ticks per ms, so 480 ticks take 500 ms, or 22050 samples at 44100 Hz, and the slope
        // is 1 / 22050. It stays 0 while the timebase is stopped.
        const double ticks_per_ms = itm_gettempo(x) * itm_getresolution() / 60000.0;
        *slope = 1.0 / (sr * (i / ticks_per_ms) / 1000.0);
    }
}

KIV_EXPORT void time_setclock(t_timevalue* v, symbol* name)
{
    if (!v || !v->clock)
        return;
    // Negative means that nothing was set, so nothing is armed again below.
    double remaining = -1;
    const bool set = clock_isset_nolock(v->clock) != 0;
    if (t_setclock* old = bound_setclock(v)) {
        if (set)
            remaining = v->clock->due - setclock_fgettime(old);
        setclock_unset(old, v->clock);
    } else if (set) {
        remaining = v->clock->due - clock_returntime();
    }
    // The name changes only after the old setclock was read and unset, because bound_setclock goes
    // by this field. A clock due at 1500 when the old time is 1200 is armed for 300 ms on the new
    // one.
    v->clockname = name ? name : gensym("");
    if (remaining >= 0)
        setclock_fdelay(bound_setclock(v), v->clock, remaining);
}

}  // extern "C"
