// The "timer" thread: sleeps until the first clock of the global scheduler is due or MIDI
// input waits, then polls the scheduler itself (overdrive) or asks the main thread to.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/systimer.h"
#include "sched/midi_seam.h"
#include "sched/scheduler.h"

extern "C" {
double g_timer_increment = 1.0;
double g_timer_minincrement = 1.0;
}

namespace kiv::sched {
namespace {

// The longest idle wait, and the re-check interval while the main thread polls.
constexpr double kIdleWaitMs = 5000.0;
constexpr double kMainThreadRecheckMs = 1.0;

// One start of the thread. Owned by whoever stops it; a thread stopped from inside its own
// poll detaches and frees its record itself.
struct TimerRun {
    t_systhread thread = nullptr;
    std::atomic<bool> exit{false};
    bool self_stopped = false;  // written and read by the timer thread only
};

std::mutex g_life;  // guards the fields below
TimerRun* s_run = nullptr;
bool s_systimer_started = false;
// Made at the first start and kept: other threads may signal it at any moment.
std::atomic<t_systhread_cond> s_mactimer_cond{nullptr};

void set_latest_reading(double t)
{
    __atomic_store(&g_timer_current_time, &t, __ATOMIC_RELAXED);
}

void* mactimer_isr(void* arg)
{
    auto* run = static_cast<TimerRun*>(arg);
    systhread_set_name("timer");
    if (mach_set_realtime(milliseconds_to_nanoseconds(1.0), milliseconds_to_nanoseconds(0.2),
                          milliseconds_to_nanoseconds(1.0)) != 0)
        cpost("mactimer: move_pthread_to_realtime_scheduling_class failed!\n");
    set_latest_reading(systimer_gettime());

    t_scheduler* g = scheduler_getglobal();
    t_systhread_cond cond = s_mactimer_cond.load(std::memory_order_acquire);
    if (!g || !cond)
        return nullptr;
    // Held except while waiting or polling, so a set cannot slip in between the wait's
    // computation and its start.
    systhread_mutex_lock(g->list_mutex);
    while (!run->exit.load(std::memory_order_acquire)) {
        const bool packet = sysmidi_haspacket() != 0;
        const double now = systimer_gettime();
        double wait = g->first ? g->first->due - now : kIdleWaitMs;
        wait = std::min(kIdleWaitMs, wait);
        if (!packet && wait > 0.0) {
            systhread_cond_timedwait(cond, g->list_mutex, wait / 1000.0);
            continue;
        }
        set_latest_reading(now);
        if (load_flag(g_kiv_preempt)) {
            systhread_mutex_unlock(g->list_mutex);
            systimer_pollaction();
            systhread_mutex_lock(g->list_mutex);
        } else {
            sched_triggerschedpoll();
            systhread_cond_timedwait(cond, g->list_mutex, kMainThreadRecheckMs / 1000.0);
        }
    }
    systhread_mutex_unlock(g->list_mutex);
    if (run->self_stopped)
        delete run;
    return nullptr;
}

void start_locked()
{
    if (s_run)
        return;
    systimer_gettime();  // fixes the origin
    if (!s_mactimer_cond.load(std::memory_order_acquire)) {
        t_systhread_cond cond = nullptr;
        systhread_cond_new(&cond, 0);
        s_mactimer_cond.store(cond, std::memory_order_release);
    }
    if (g_timer_increment == 0.0)
        g_timer_increment = 1.0;
    auto* run = new TimerRun;
    const long err = systhread_create(mactimer_isr, run, 0, 0, 0, &run->thread);
    if (err != 0) {
        error("mactimer thread could not be created: %d", static_cast<int>(err));
        run->thread = nullptr;  // counts as started; no wake-ups happen
    }
    s_run = run;
}

TimerRun* take_run_locked()
{
    TimerRun* run = s_run;
    s_run = nullptr;
    return run;
}

// Tells the thread to leave its loop and waits until it has.
void finish_stop(TimerRun* run)
{
    if (!run)
        return;
    t_scheduler* g = scheduler_getglobal();
    // Under the list mutex: the thread is either waiting (and gets the signal) or about to
    // test the flag.
    if (g)
        systhread_mutex_lock(g->list_mutex);
    run->exit.store(true, std::memory_order_release);
    mactimer_signal();
    if (g)
        systhread_mutex_unlock(g->list_mutex);
    if (!run->thread) {
        delete run;
        return;
    }
    if (systhread_equal(systhread_self(), run->thread)) {
        // Stopped from a poll on the thread itself: it ends after that poll.
        run->self_stopped = true;
        systhread_detach(run->thread);
        return;
    }
    systhread_join(run->thread, nullptr);
    delete run;
}

}  // namespace
}  // namespace kiv::sched

using namespace kiv::sched;

extern "C" {

KIV_EXPORT void systimer_start(double)
{
    std::lock_guard<std::mutex> hold(g_life);
    if (s_systimer_started)
        return;
    __atomic_store_n(&gensym("systimer_notifystartiovector")->binding,
                     reinterpret_cast<void*>(&systimer_notifystartiovector), __ATOMIC_RELEASE);
    start_locked();
    s_systimer_started = true;
}

KIV_EXPORT void systimer_stop(void)
{
    TimerRun* run = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_life);
        if (!s_systimer_started)
            return;
        s_systimer_started = false;
        run = take_run_locked();
    }
    finish_stop(run);
}

void mactimer_start(void)
{
    std::lock_guard<std::mutex> hold(g_life);
    start_locked();
}

void mactimer_stop(void)
{
    TimerRun* run = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_life);
        run = take_run_locked();
    }
    finish_stop(run);
}

KIV_EXPORT void systimer_signal(void)
{
    mactimer_signal();
}

void mactimer_signal(void)
{
    if (t_systhread_cond cond = s_mactimer_cond.load(std::memory_order_acquire))
        systhread_cond_signal(cond);
}

void systimer_pollaction(void)
{
    sched_poll(0);
}

KIV_EXPORT double systimer_setinterval(double ms)
{
    g_timer_increment = std::max(ms, g_timer_minincrement);
    return ms;
}

}  // extern "C"
