// Running the timebase's clocks: arming the two scheduler clocks, the regular and permanent
// tick processing, and moving pending clocks when the transport moves.
#include <cmath>
#include <vector>

#include "kiv/eventcontext.h"
#include "time/itm_internal.h"
#include "time/itm_seams.h"
#include "time/time_value_internal.h"

namespace kiv::time {

namespace {

// Ticks within which a clock still runs in the pass of an earlier one, and within which a
// quantized clock keeps its place at a seek.
constexpr double kEarlyTicks = 3.0;
// Ticks the permanent scheduler clock may be late and still process from its target.
constexpr double kLateTicks = 5.0;

t_itmclock* first_of(t_linklist* list)
{
    return static_cast<t_itmclock*>(linklist_getindex(list, 0));
}

// The scheduler delay to the tick position at the current rates (never negative).
double delay_to(t_itm* x, double ticks)
{
    const double now = scheduler_now(x);
    const double target = is_internal(x) ? (ticks - x->tick_base) * x->ms_per_tick + x->time_base
                                         : now + (ticks - itm_getticks(x)) * x->ms_per_tick;
    const double delay = target - now;
    return delay > 0 ? delay : 0;
}

// Keeps the timebase alive across a clock's task, which may release it. False when the task
// released the last reference: the timebase is then freed and must not be touched.
class Hold {
public:
    explicit Hold(t_itm* x) : x_(x), before_(x->references) { ++x_->references; }
    bool release()
    {
        if (--x_->references < before_ && x_->references <= 0 && x_ != globals().global) {
            object_free(x_);
            return false;
        }
        return true;
    }

private:
    t_itm* x_;
    t_atom_long before_;
};

// Runs one clock at its exact tick time. False when the timebase is gone.
bool run_clock(t_itm* x, t_itmclock* c)
{
    const t_itmclock_task task = c->task;
    void* owner = c->owner;
    void* argument = c->argument;
    Hold hold(x);
    eventcontext_begin(kEventContextTimebase, 0, 0, x);
    x->event_ticks = c->time;
    if (task)
        task(owner, nullptr, argument);
    x->event_ticks = 0;
    eventcontext_end();
    return hold.release();
}

enum class RunEnd { next, ended, seeked, gone };

// The clock after c in the list, once c has run: its successor when it is still listed,
// else the successor noted before it ran when that is still listed. Compares pointers only:
// the task may have freed either clock.
t_itmclock* after_run(t_linklist* list, t_itmclock* c, t_itmclock* noted)
{
    void* next = nullptr;
    if (linklist_objptr2index(list, c) >= 0) {
        linklist_next(list, c, &next);
        return static_cast<t_itmclock*>(next);
    }
    return noted && linklist_objptr2index(list, noted) >= 0 ? noted : nullptr;
}

RunEnd run_permanent(t_itm* x, double w, t_itmclock** next)
{
    const double lo = x->permanent_window_start;
    const double hi = w + 1;
    x->permanent_window_start = hi;
    x->seeking = 0;
    auto c = first_of(x->permanent);
    while (c) {
        void* following = nullptr;
        linklist_next(x->permanent, c, &following);
        const double t = c->time;
        if (t > w && t > hi) {
            *next = c;
            return RunEnd::next;
        }
        if (t < w && (t < w - 1 || t < lo)) {
            c = static_cast<t_itmclock*>(following);
            continue;
        }
        x->last_permanent = c;
        if (!run_clock(x, c))
            return RunEnd::gone;
        if (x->seeking)
            return RunEnd::seeked;
        c = after_run(x->permanent, c, static_cast<t_itmclock*>(following));
    }
    return RunEnd::ended;
}

struct Seek {
    double from;
    double to;
};

t_atom_long move_clock(void* item, void* arg)
{
    auto c = static_cast<t_itmclock*>(item);
    const auto& seek = *static_cast<const Seek*>(arg);
    const double t = c->time;
    if (c->quantum != 0) {
        if (seek.to - t > kEarlyTicks || seek.to - t < 0) {
            const auto q = static_cast<double>(c->quantum);
            double k = q * std::trunc(seek.to / q);
            if (seek.to > k)
                k += q;
            c->time = k;
        }
        return 0;
    }
    double d = t - seek.from;
    if (!c->installed_running && d < 0)
        d = 0;
    c->time = seek.to + d;
    return 0;
}

t_atom_long not_later(void* a, void* b)
{
    return !(static_cast<t_itmclock*>(b)->time < static_cast<t_itmclock*>(a)->time);
}

}  // namespace

void poke_permanent(t_itm* x, t_itmclock* c)
{
    x->permanent_target = c->time;
    clock_fdelay(x->permanent_clock, delay_to(x, c->time));
}

void regular_tick(t_itm* x)
{
    if (!source_state(x))
        return;
    x->seeking = 0;
    const double limit = itm_getticks(x) + kEarlyTicks;
    for (t_atom_long i = 0; i < x->events_per_tick; ++i) {
        t_itmclock* c = first_of(x->regular);
        if (!c)
            return;
        if (c->time > limit) {
            itm_poke(x, c->time);
            return;
        }
        linklist_chuckindex(x->regular, 0);
        c->timebase = nullptr;
        if (!run_clock(x, c) || x->seeking)
            return;
    }
    // More were due than one pass runs: the rest run in the next pass, at once.
    if (t_itmclock* c = first_of(x->regular))
        itm_poke(x, c->time);
}

void permanent_tick(t_itm* x)
{
    if (!source_state(x))
        return;
    x->last_permanent = nullptr;
    const double p = itm_getticks(x);
    const double s = x->permanent_target;
    const double w = s >= 0 && p - s >= 0 && p - s <= kLateTicks ? s : p;
    t_itmclock* next = nullptr;
    const RunEnd end = run_permanent(x, w, &next);
    if (end == RunEnd::gone || !source_state(x) || end == RunEnd::ended)
        return;
    if (end == RunEnd::next) {
        poke_permanent(x, next);
        return;
    }
    if (t_itmclock* c = first_from(x->permanent, itm_getticks(x)))
        poke_permanent(x, c);
}

void repoke(t_itm* x)
{
    if (t_itmclock* c = first_of(x->regular))
        itm_poke(x, c->time);
    if (t_itmclock* c = first_from(x->permanent, itm_getticks(x)))
        poke_permanent(x, c);
}

void reposition(t_itm* x, double oldticks, double newticks)
{
    if (linklist_getsize(x->regular) == 0)
        return;
    Seek seek{oldticks, newticks};
    linklist_funall(x->regular, &move_clock, &seek);
    // Clamped and quantized clocks may now stand before others.
    linklist_sort(x->regular, &not_later);
}

void update_permanent_timesignature(t_itm* x)
{
    std::vector<void*> copy(static_cast<size_t>(linklist_getsize(x->permanent)));
    const t_atom_long n = copy.empty() ? 0 : linklist_makearray(x->permanent, copy.data(), std::ssize(copy));
    copy.resize(static_cast<size_t>(n > 0 ? n : 0));
    // An update may unset or free other clocks: only those still listed are looked at.
    for (void* item : copy)
        if (linklist_objptr2index(x->permanent, item) >= 0)
            timevalue_update_timesignature(static_cast<t_itmclock*>(item)->argument);
    t_itmclock* c = first_from(x->permanent, itm_getticks(x));
    if (c && c != x->last_permanent)
        poke_permanent(x, c);
}

}  // namespace kiv::time

extern "C" KIV_EXPORT void itm_poke(t_itm* x, double ticks)
{
    if (x && x->regular_clock)
        clock_fdelay(x->regular_clock, kiv::time::delay_to(x, ticks));
}
