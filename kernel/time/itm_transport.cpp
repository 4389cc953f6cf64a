// Position, rates, tempo, running state and seeking of a timebase.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kiv/eventcontext.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "time/itm_internal.h"
#include "time/itm_seams.h"

namespace kiv::time {

namespace {

// Whether this thread is running one of the timebase's clocks (innermost context first).
bool executing(const t_itm* x)
{
    // Contexts nest, so an outer run of x's clock is still found when another clock runs inside
    // it.
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous)
        if (ec->kind == kEventContextTimebase && ec->data == x)
            return true;
    return false;
}

void notify(t_itm* x, const char* msg)
{
    object_notify(x, gensym(msg), nullptr);
}

void start(t_itm* x)
{
    // With the internal source, the position is read while running still has its old value. The
    // seek from p to p does not move it: it restarts time_base and lets the source's state decide
    // whether the clocks are repoked.
    const double p = itm_getticks(x);
    x->running = 1;
    itm_seek(x, p, p);
    notify(x, "start");
}

// This leaves tick_base alone, so callers must rebase first: a stopped internal clock reports
// tick_base, and without the rebase the position would fall back to the last base.
void stop(t_itm* x)
{
    x->running = 0;
    clock_unset(x->regular_clock);
    notify(x, "stop");
}

}  // namespace

bool is_internal(const t_itm* x)
{
    return x->source && x->source->getticks == &internal_getticks;
}

double scheduler_now(const t_itm* x)
{
    double now = 0;
    scheduler_gettime(x->scheduler, &now);
    return now;
}

double source_tempo(t_itm* x)
{
    double t = 0;
    if (x->source && x->source->gettempo)
        x->source->gettempo(x->source, x, &t);
    // NaN fails the comparison, so NaN, zero, negative and infinite tempos all give the default.
    return t > 0 && std::isfinite(t) ? t : kDefaultTempo;
}

double source_sr(t_itm* x)
{
    double sr = 0;
    if (x->source && x->source->getsr)
        x->source->getsr(x->source, x, &sr);
    return sr > 0 ? sr : kDefaultSampleRate;
}

t_atom_long source_state(t_itm* x)
{
    return x->source && x->source->getstate ? x->source->getstate(x->source, x) : 0;
}

void update_rates(t_itm* x)
{
    // Kept finite: an infinite rate would turn a position of 0 elapsed ms into NaN.
    const double per_minute = std::min(source_tempo(x) * globals().resolution, std::numeric_limits<double>::max());
    // At tempo 120 and a resolution of 480, per_minute is 57600, which gives 0.96 ticks per ms and
    // about 1.042 ms per tick.
    x->ticks_per_ms = per_minute / 60000.0;
    x->ms_per_tick = 60000.0 / per_minute;
}

void rebase(t_itm* x)
{
    // The position must be read before time_base moves, because internal_getticks measures the
    // elapsed time from the old base.
    x->tick_base = itm_getticks(x);
    x->time_base = scheduler_now(x);
}

void internal_getticks(t_itm_clocksource*, t_itm* x, double* ticks)
{
    *ticks = x->running ? (scheduler_now(x) - x->time_base) * x->ticks_per_ms + x->tick_base : x->tick_base;
}

void set_tempo(t_itm* x, double tempo)
{
    // Written as a negation so that NaN is refused too.
    if (!(tempo > 0)) {
        error("cannot set master clock tempo negative or zero");
        return;
    }
    if (!std::isfinite(tempo)) {
        error("cannot set master clock tempo to infinity");
        return;
    }
    if (tempo == x->last_set_tempo)
        return;
    // Taken at the old rate. With base 0, 1000 ms at 0.96 ticks per ms is tick 960; read after
    // doubling the tempo it would jump to 1920.
    const double ticks = itm_getticks(x);
    if (x->source && x->source->gettempo == &internal_gettempo)
        x->tempo = tempo;
    x->tick_base = ticks;
    x->time_base = scheduler_now(x);
    update_rates(x);
    if (source_state(x))
        repoke(x);
    x->last_set_tempo = tempo;
}

void update_state(t_itm* x, void* data)
{
    // The old run is folded into the base at its own rates before update_rates replaces them. Here
    // data serves only as a flag: non-null starts, null stops.
    rebase(x);
    if (data) {
        update_rates(x);
        start(x);
    } else {
        stop(x);
    }
}

}  // namespace kiv::time

using namespace kiv::time;

extern "C" {

KIV_EXPORT double itm_getticks(t_itm* x)
{
    if (!x)
        return 0;
    // Inside one of its own clocks the timebase reports the tick of the event rather than the
    // moving time. An event_ticks of 0 means none is set, so the source answers then.
    if (x->event_ticks != 0 && executing(x))
        return x->event_ticks;
    double ticks = 0;
    if (x->source && x->source->getticks)
        x->source->getticks(x->source, x, &ticks);
    return ticks;
}

KIV_EXPORT double itm_gettime(void)
{
    double now = 0;
    clock_getftime(&now);
    return now;
}

KIV_EXPORT t_atom_long itm_getstate(t_itm* x)
{
    return x ? source_state(x) : 0;
}

KIV_EXPORT double itm_gettempo(t_itm* x)
{
    return x ? source_tempo(x) : kDefaultTempo;
}

KIV_EXPORT void itm_pause(t_itm* x)
{
    if (!x || !is_internal(x))
        return;
    rebase(x);
    stop(x);
}

KIV_EXPORT void itm_resume(t_itm* x)
{
    if (!x || !is_internal(x))
        return;
    rebase(x);
    start(x);
}

KIV_EXPORT void itm_seek(t_itm* x, double oldticks, double newticks)
{
    if (!x)
        return;
    x->time_base = scheduler_now(x);
    x->tick_base = newticks;
    x->permanent_window_start = newticks;
    // A task that seeks from within a clock would otherwise go on reading the old event tick from
    // itm_getticks.
    if (executing(x))
        x->event_ticks = newticks;
    // A position before the origin cannot be counted from it, so counting restarts at bar 1, beat
    // 1 on tick 0. With the origin at 3840, a seek to 1920 does this.
    if (x->origin_ticks > newticks) {
        x->origin_ticks = 0;
        x->origin_bar = 1;
        x->origin_beat = 1;
        x->origin_units = 0;
        x->signature_changed = 0;
    } else if (x->signature_changed) {
        set_timesig_origin(x, oldticks, newticks);
        if (oldticks > newticks)
            update_permanent_timesignature(x);
        x->signature_changed = 0;
    }
    reposition(x, oldticks, newticks);
    if (source_state(x)) {
        repoke(x);
        x->seeking = 1;
    }
}

KIV_EXPORT void itm_sync(t_itm* x)
{
    if (x)
        rebase(x);
}

}  // extern "C"
