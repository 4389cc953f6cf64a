// Start-up steps, stop and resume, shut-down, the takeover protocol through which an audio
// engine drives the scheduler, and the "takedump" listing.
#include <cmath>

#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "kiv/systimer.h"
#include "classes/method_call.h"
#include "sched/midi_seam.h"
#include "sched/scheduler.h"
#include "sched/scheduler_seams.h"

extern "C" {
char g_kiv_preempt = 0;
char g_sched_takeover = 0;
t_sched_takeover g_sched_over = {systimer_takeaction, sched_set_takeover, 0.0, 44100.0, &g_kiv_preempt, 0};
}

namespace kiv::sched {
namespace {

// Takeover time and timer further apart than this are brought together by the action.
constexpr double kTakeActionDriftMs = 100.0;
// The audio engine's vector start tolerates far less drift than the action, because here the timer
// is only nudged into step and no clocks are run.
constexpr double kStartVectorDriftMs = 1.0;

// The release store makes everything written before it visible to a reader that loads the binding
// with acquire, so a record must be filled in before it is bound.
void bind(const char* name, void* value)
{
    __atomic_store_n(&gensym(name)->binding, value, __ATOMIC_RELEASE);
}

template <class F>
void* function_word(F* f)
{
    return reinterpret_cast<void*>(f);
}

}  // namespace
}  // namespace kiv::sched

using namespace kiv::sched;

extern "C" {

// Fills the takeover record before publishing it under "__takeover", so whoever looks the symbol
// up finds usable function pointers. A second call resets time and sample rate but leaves
// g_sched_takeover and g_kiv_preempt as they are.
void sched_init(void)
{
    g_sched_over.take_action = systimer_takeaction;
    g_sched_over.set_takeover = sched_set_takeover;
    store(g_sched_over.time, 0.0);
    store(g_sched_over.sample_rate, 44100.0);
    g_sched_over.overdrive = &g_kiv_preempt;
    bind("__takeover", &g_sched_over);
    sysqelem_initclass();
    bind("sched_midipacket_scheduler", function_word(&sched_midipacket_scheduler));
    bind("sched_disablequeue", function_word(&sched_disablequeue));
    bind("clock_setowner", function_word(&clock_setowner));
}

void sched_start(void)
{
    systimer_start(0.0);
}

KIV_EXPORT void sched_stop(void)
{
    SchedState& st = state();
    // Only the caller that raises the counter to 1 reports; the others only count.
    if (st.stop_count.fetch_add(1, std::memory_order_acq_rel) != 0)
        return;
    // Flattens increments made meanwhile by other callers. The count is not a nesting depth:
    // sched_restart stores 0, so one resume undoes several stops.
    st.stop_count.store(1, std::memory_order_release);
    // Pending clocks are discarded, not parked. Clocks set while stopped go the same way, since
    // sched_takepoll empties the list whenever stop_count is not 0.
    if (t_scheduler* g = scheduler_getglobal()) {
        systhread_mutex_lock(g->list_mutex);
        list_empty(g);
        systhread_mutex_unlock(g->list_mutex);
    }
    ouchstring_seam("Choose Resume to restart the scheduler.");
    timebase_seam_notify(gensym("schedsuspended"));
}

KIV_EXPORT void sched_restart(void)
{
    state().stop_count.store(0, std::memory_order_release);
    timebase_seam_notify(gensym("schedresumed"));
}

KIV_EXPORT void sched_close(void)
{
    // Set before audio goes off: a takeover released from here on sees it in sched_set_takeover
    // and does not start the timer again.
    state().closing.store(true, std::memory_order_release);
    dsp_seam_off();
    systimer_stop();
    sysmidi_stop();
}

KIV_EXPORT void sched_takedump(void)
{
    t_scheduler* g = scheduler_getglobal();
    if (!g)
        return;
    // No lock: the listing must work even while the scheduler is stuck.
    post("time %.4f", load(g->time));
    long position = 1;
    for (t_clock* c = g->first; c; c = c->next, ++position)
        post("%3ld: t %8.2f %8.2f", position, c->due, c->reported);
}

KIV_EXPORT void sched_printthreads(void) {}

// A non-null p claims the takeover and null releases it; repeating either changes nothing. Only
// with overdrive on does the timer stop for the takeover, and only then must it be set and started
// again on release.
KIV_EXPORT void sched_set_takeover(void* p)
{
    const bool overdrive = load_flag(g_kiv_preempt) != 0;
    const bool takeover = load_flag(g_sched_takeover) != 0;
    if (p && !takeover) {
        if (overdrive)
            systimer_stop();
        // The takeover clock continues from the timer's reading, so scheduler time does not jump
        // when the engine claims it.
        store(g_sched_over.time, systimer_gettime());
        store_flag(g_sched_takeover, 1);
    } else if (!p && takeover) {
        if (overdrive) {
            // The timer takes over the engine's time before it starts, so its first poll does not
            // work with the time at which it was stopped.
            systimer_settime(takeover_time());
            if (!state().closing.load(std::memory_order_acquire))
                systimer_start(0.0);
        }
        store_flag(g_sched_takeover, 0);
    }
}

// Handles a change of overdrive during a takeover, with the same hand-over of time as
// sched_set_takeover: switching off gives the time back to the timer, switching on stops the timer
// and reads it. Without a takeover there is nothing to move.
KIV_EXPORT void sched_preempt(long was, long now)
{
    if (!load_flag(g_sched_takeover))
        return;
    if (was && !now) {
        systimer_settime(takeover_time());
        systimer_start(0.0);
    } else if (!was && now) {
        systimer_stop();
        store(g_sched_over.time, systimer_gettime());
    }
}

KIV_EXPORT void systimer_takeaction(void*)
{
    if (!load_flag(g_kiv_preempt))
        return;
    const double start = takeover_time();
    // With a takeover time of 5000, a timer at 5101 is set back to 5000, while one at 5060 is left
    // alone.
    if (std::fabs(systimer_gettime() - start) > kTakeActionDriftMs)
        systimer_settime(start);
    double t = start;
    sched_takepoll(0, &t);
    // Puts back the time the poll began with, so a clock callback that changed it has no lasting
    // effect. Advancing the time is left to the engine.
    store(g_sched_over.time, start);
}

KIV_EXPORT void systimer_notifystartiovector(void)
{
    const double t = takeover_time();
    if (std::fabs(systimer_gettime() - t) > kStartVectorDriftMs)
        systimer_settime(t);
}

}  // extern "C"
