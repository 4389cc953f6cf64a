// Time queries: the scheduler's logical time inside a poll, an estimate from the timer
// outside it, and the audio time for threads inside audio processing.
#include <cmath>

#include "kiv/core.h"
#include "kiv/systimer.h"
#include "sched/scheduler.h"

namespace kiv::sched {

namespace {

// Outside a poll the estimate moves only in steps larger than this.
constexpr double kEstimateStep = 2.0;

double nocache(t_scheduler* s)
{
    t_scheduler* g = scheduler_getglobal();
    if (!s)
        return g ? load(g->time) : takeover_time();
    if ((kiv_target_flags_get() & KIV_TARGET_PLUGIN) || sched_isinpoll() ||
        load_flag(s->run_by_pluginterface)) {
        if (load(s->time) == 0.0 && g)
            store(s->time, load(g->time));
        return load(resolve(s)->time);
    }
    t_scheduler* r = resolve(s);
    const double estimate = systimer_gettime() - load(r->timer_base) + load(r->time);
    std::atomic_ref<double> last(s->last_estimate);
    double seen = last.load(std::memory_order_relaxed);
    // Only ever moved forward, also when several threads estimate at once.
    while (estimate > seen + kEstimateStep &&
           !last.compare_exchange_weak(seen, estimate, std::memory_order_relaxed)) {
    }
    return last.load(std::memory_order_relaxed);
}

// The time of s (or of the global scheduler), with the audio rule.
double time_of(t_scheduler* s)
{
    if (!s)
        s = scheduler_getglobal();
    if (!s)
        return takeover_time();
    if (systhread_inaudioperform())
        return load(resolve(s)->audio_time);
    return nocache(s);
}

}  // namespace

double takeover_time()
{
    return load(g_sched_over.time);
}

}  // namespace kiv::sched

using namespace kiv::sched;

extern "C" {

KIV_EXPORT void scheduler_gettime(t_scheduler* s, double* time)
{
    if (time)
        *time = time_of(s);
}

KIV_EXPORT void scheduler_gettime_nocache(t_scheduler* s, double* time)
{
    if (time)
        *time = nocache(s);
}

KIV_EXPORT void object_getftime(void* x, double* time)
{
    if (time)
        *time = time_of(scheduler_fromobject(x));
}

KIV_EXPORT double gettime_forobject(void* x)
{
    return time_of(scheduler_fromobject(x));
}

KIV_EXPORT void clock_getftime(double* time)
{
    if (time)
        *time = time_of(scheduler_get());
}

KIV_EXPORT double clock_returntime(void)
{
    return time_of(scheduler_get());
}

KIV_EXPORT void clock_getftime_nocache(double* time)
{
    if (time)
        *time = nocache(scheduler_get());
}

KIV_EXPORT t_atom_long gettime(void)
{
    return static_cast<t_atom_long>(std::trunc(time_of(scheduler_get())));
}

KIV_EXPORT t_atom_long getschedtime(void)
{
    return gettime();
}

KIV_EXPORT t_atom_long getexttime(void)
{
    return 0;
}

KIV_EXPORT long scheduler_getaudiooffset(t_scheduler* s, double* offset)
{
    if (!offset)
        return 0;
    *offset = 0.0;
    if (!s || !load_flag(g_kiv_preempt) || !load_flag(g_sched_takeover) || !systhread_hastimermark())
        return 0;
    *offset = nocache(s) - load(resolve(s)->audio_time);
    return 1;
}

KIV_EXPORT long sched_isinpoll(void)
{
    SchedState& st = state();
    const bool all_chained = st.scheduler_count.load(std::memory_order_acquire) - 1 ==
                             st.chained_count.load(std::memory_order_acquire);
    if (!load_flag(g_kiv_preempt) && all_chained)
        return (systhread_ismainthread() && st.in_poll.load(std::memory_order_acquire)) ? 1 : 0;
    return systhread_hastimermark() ? 1 : 0;
}

KIV_EXPORT long isr(void)
{
    return systhread_hastimermark() ? 1 : 0;
}

KIV_EXPORT long systhread_istimerthread(void)
{
    return systhread_hastimermark() ? 1 : 0;
}

}  // extern "C"
