// Setclock time: the tick of the own clock, the update by mode, number input, and
// chaining to another setclock.
#include <algorithm>

#include "kiv/post.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "sched/scheduler.h"
#include "sched/setclock_internal.h"

namespace {

using namespace kiv::sched;

// Keeps a setclock's own time and calls the clocks that wait on it. Number input or the own tick
// changes the time by a rule that depends on the mode, then clients whose due time has been
// reached run in order. The own tick is armed on the scheduler or, when chained, as a client of
// the other setclock. While a clock is a client, its reported field holds its due time in this
// setclock's time, and the list stays sorted by it.
constexpr double kJump = 500.0;
constexpr double kMinInterval = 0.001;
constexpr double kMaxInterval = 50000.0;

bool ticks_by_itself(long mode)
{
    return mode != SETCLOCK_NONE && mode != SETCLOCK_PASS && mode != SETCLOCK_ADD;
}

void setclock_update(t_setclock* x, double input)
{
    switch (x->mode) {
    case SETCLOCK_PASS:
        x->time = input;
        break;
    case SETCLOCK_EXT:
    case SETCLOCK_SMPTE: {
        const double d = input - x->time;
        // A jump of more than 500 either way moves the due times along, so clients keep their
        // remaining distance: going from 1000 to 3000, a client due at 1200 becomes due at 3200.
        if (d < -kJump || d > kJump) {
            for (t_clock* c = x->clients; c; c = c->next)
                c->reported += d;
        }
        x->time = input;
        break;
    }
    case SETCLOCK_INTERP:
        x->accum += x->increment;
        // accum counts in 1/1024 units. The cap holds the time one unit short of the segment's end
        // until the next input closes the segment.
        x->time = std::min(x->base_time + x->latest_input - 1.0, x->accum / 1024.0);
        break;
    case SETCLOCK_MUL:
        x->time += x->increment;
        x->last_real = input;
        break;
    default:
        break;
    }
}

// Interpolation input: finish the current segment, then aim at the new value over the
// time that passed since the previous one.
void interp_input(t_setclock* x, double f)
{
    const double t = x->base_time + x->latest_input - 1.0;
    x->time = t;
    setclock_run_due(x, t);
    x->time = t + 1.0;
    x->latest_input = f;
    const double now = setclock_scheduler_time();
    double elapsed = now - x->last_real;
    if (!(elapsed > 0.0))
        elapsed = 1.0;
    // With f = 100, an interval of 10 and 50 elapsed, each tick adds 20480, or 20 units of time,
    // so five ticks span the segment.
    x->increment = f * x->interval * 1024.0 / elapsed;
    x->accum = 1024.0 * x->time;
    x->last_real = now;
    x->base_time = x->time;
}

}  // namespace

namespace kiv::sched {

double setclock_mode_time(const t_setclock* x)
{
    switch (x->mode) {
    case SETCLOCK_PASS:
    case SETCLOCK_ADD:
    case SETCLOCK_MUL:
        return x->time;
    case SETCLOCK_EXT:
    case SETCLOCK_SMPTE:
        return 0.0;
    default:
        return setclock_scheduler_time();
    }
}


void setclock_insert_client(t_setclock* x, t_clock* c, double due)
{
    if (clock_isset_nolock(c))
        clock_unset(c);
    t_clock** p = &x->clients;
    // Equal due times go behind those already waiting, so clients due together run in the order
    // they were inserted.
    while (*p && (*p)->reported <= due)
        p = &(*p)->next;
    c->next = *p;
    c->reported = due;
    *p = c;
    set_cell(c, &x->clients);
}

void setclock_run_due(t_setclock* x, double limit)
{
    // Reads the head afresh each round because a callback may change the list. A client is
    // unlinked before its call so that it can insert itself again; if it does so at or before
    // limit, it runs again within this call.
    while (t_clock* c = x->clients) {
        if (c->reported > limit)
            break;
        x->time = c->reported;
        x->clients = c->next;
        c->next = nullptr;
        set_cell(c, nullptr);
        if (c->callback)
            kiv::objects::method_as<void (*)(void*)>(c->callback)(c->argument);
    }
}

void setclock_restart(t_setclock* x, double delay)
{
    if (!x->clock)
        return;
    if (x->chain)
        setclock_insert_client(x->chain, x->clock, x->chain->time + delay);
    else
        clock_fdelay(x->clock, delay);
}

void setclock_drop_clients(t_setclock* x)
{
    t_clock* c = x->clients;
    x->clients = nullptr;
    while (c) {
        t_clock* next = c->next;
        c->next = nullptr;
        set_cell(c, nullptr);
        c = next;
    }
}

}  // namespace kiv::sched

extern "C" {

void setclock_tick(t_setclock* x)
{
    setclock_update(x, setclock_mode_time(x));
    const double updated = x->time;
    setclock_run_due(x, updated);
    // Running clients leaves the time at the last one's due time, so the updated value is put
    // back.
    x->time = updated;
    if (ticks_by_itself(x->mode))
        setclock_restart(x, x->interval);
}

void setclock_float(t_setclock* x, double f)
{
    x = setclock_target(x);
    switch (x->mode) {
    case SETCLOCK_MUL:
        // Zero cannot be divided by, so it keeps the old rate but still arms the tick. An interval
        // of 10 with f = 2 advances the time by 5 per tick.
        if (f != 0.0) {
            x->increment = x->interval / f;
            x->accum = 0.0;
            x->multiplier = f;
        }
        setclock_restart(x, 0.0);
        break;
    case SETCLOCK_PASS:
        x->time = f;
        setclock_tick(x);
        break;
    case SETCLOCK_ADD:
        x->time += f;
        setclock_tick(x);
        break;
    case SETCLOCK_INTERP:
        interp_input(x, f);
        setclock_restart(x, 0.0);
        break;
    default:
        break;
    }
}

void setclock_int(t_setclock* x, t_atom_long n)
{
    setclock_float(x, static_cast<double>(n));
}

void setclock_ft1(t_setclock* x, double n)
{
    x = setclock_target(x);
    x->interval = std::clamp(n, kMinInterval, kMaxInterval);
    // Keeps the rate when the tick length changes: an interval of 20 at multiplier 2 gives 10 per
    // tick.
    if (x->mode == SETCLOCK_MUL) {
        const double m = x->multiplier == 0.0 ? 1.0 : x->multiplier;
        x->increment = x->interval / m;
        x->accum = 0.0;
    }
}

void setclock_set(t_setclock* x, t_atom_long n)
{
    x = setclock_target(x);
    if (x->mode == SETCLOCK_PASS || x->mode == SETCLOCK_ADD)
        x->time = static_cast<double>(n);
    else
        x->time += static_cast<double>(n);
    setclock_tick(x);
}

void setclock_reset(t_setclock* x, double n)
{
    x = setclock_target(x);
    if (x->mode != SETCLOCK_INTERP)
        return;
    x->accum = x->base_time = x->time = x->last_real = n;
}

void setclock_clock(t_setclock* x, symbol* name)
{
    if (x->mode == SETCLOCK_NONE)
        return;
    if (!name || name == gensym("")) {
        x->chain = nullptr;
    } else if (is_setclock(name->binding)) {
        x->chain = static_cast<t_setclock*>(name->binding);
    } else {
        // A wrong name leaves the old chain and the armed tick as they were.
        object_error(&x->ob, "%s not a setclock", name->name);
        return;
    }
    if (!ticks_by_itself(x->mode) || !x->clock)
        return;
    clock_unset(x->clock);
    // Unchained, the own clock goes back to the scheduler rather than stopping for good.
    setclock_restart(x, 0.0);
}

}  // extern "C"
