// Polls of the global scheduler and runs of a scheduler: each iteration hands on at most
// one received MIDI packet and runs at most one due clock.
#include <algorithm>

#include "kiv/sysmem.h"
#include "kiv/systimer.h"
#include "sched/midi_seam.h"
#include "sched/qelem_queue.h"
#include "sched/scheduler.h"

namespace kiv::sched {

namespace {

// MIDI packets stamped longer ago than this before the poll get the poll time.
constexpr double kMidiStaleMs = 1000.0;

struct DueClock {
    method callback;
    void* argument;
    bool queued;   // handed to the main queue: nothing to run here
    bool trigger;  // and the main queue was empty: call the dequeue trigger
};

// Takes the head of r's list off when `take` says so, under the list mutex unless
// `locked` is false. A main-thread clock's element is queued before the mutex is dropped,
// so a thread that frees the clock or detaches the element afterwards finds it queued and
// takes it out again. Returns whether a clock was taken.
template <class Take>
bool take_head(t_scheduler* r, bool locked, Take take, DueClock& out)
{
    if (locked)
        systhread_mutex_lock(r->list_mutex);
    t_clock* head = r->first;
    const bool taken = head && take(head);
    if (taken) {
        r->first = head->next;
        head->next = nullptr;
        out = {head->callback, head->argument, head->mainthread_element != nullptr, false};
        if (out.queued)
            out.trigger = qelem_set_quiet(static_cast<t_qelem*>(head->mainthread_element));
        // Last: once the cell reads empty, another thread may free the clock without the lock.
        set_cell(head, nullptr);
    }
    if (locked)
        systhread_mutex_unlock(r->list_mutex);
    if (out.trigger)
        call_dequeue_trigger();
    return taken;
}

// Hands on the next received packet, if any; returns whether one came.
bool deliver_midi(t_scheduler* g, double now, double floor)
{
    midi_packet_header header{};
    midi_packet_buffer buffer{};
    if (sysmidi_rcvpacket(&header, &buffer) != 0)
        return false;
    if (header.time < floor)
        header.time = now;
    unsigned char* data = buffer.block ? buffer.block : buffer.bytes;
    sched_midipacket_scheduler_impl(header.port ? &header.port->in : nullptr, data, static_cast<long>(header.length), g, 1,
                                    header.time);
    if (buffer.block)
        sysmem_freeptr(buffer.block);
    store(g->time, now);
    return true;
}

}  // namespace

double current_slop()
{
    const double slop = state().slop.load(std::memory_order_relaxed);
    if (load_flag(g_sched_takeover) && load_flag(g_kiv_preempt)) {
        const double rate = load(g_sched_over.sample_rate);
        const auto vector = std::atomic_ref<t_atom_long>(g_sched_over.vector_size).load(std::memory_order_relaxed);
        if (rate > 0.0)
            return std::max(static_cast<double>(vector) * 1000.0 / rate, slop);
    }
    return slop;
}

}  // namespace kiv::sched

using namespace kiv::sched;

extern "C" {

KIV_EXPORT void sched_poll(long flag)
{
    double t = 0.0;
    __atomic_load(&g_timer_current_time, &t, __ATOMIC_RELAXED);
    sched_takepoll(flag, &t);
}

KIV_EXPORT long sched_takepoll(long flag, double* t)
{
    SchedState& st = state();
    t_scheduler* g = scheduler_getglobal();
    if (!g || !t)
        return 0;
    if (st.stop_count.load(std::memory_order_acquire) != 0) {
        systhread_mutex_lock(g->list_mutex);
        list_empty(g);
        systhread_mutex_unlock(g->list_mutex);
        return 0;
    }
    if (flag == 0 && !systhread_ismainthread())
        systhread_settimermark(1);
    t_critical region = g->timer_critical ? g->timer_critical : g_timer_critical;
    if (critical_tryenter(region) != 0)
        return 0;

    store(g->time, *t);
    store(g->timer_base, systimer_gettime());
    st.in_poll.store(true, std::memory_order_release);
    const bool midi = sysmidi_usingdriver() != 0;
    const double now = load(g->time);
    const double slop = current_slop();
    const double floor = now - kMidiStaleMs;

    const long throttle = st.throttle.load(std::memory_order_relaxed);
    for (long i = 0; i < throttle; ++i) {
        store(g->time, now);
        const bool packet = midi && deliver_midi(g, now, floor);
        DueClock due{};
        const bool taken = take_head(g, true,
                                     [&](t_clock* head) {
                                         if (head->due > now)
                                             return false;
                                         store(g->time, now - head->due < slop ? head->reported : now);
                                         return true;
                                     },
                                     due);
        if (taken && !due.queued)
            clock_fire(due.callback, due.argument);
        else if (!taken && !packet)
            break;
    }

    store(g->time, now);
    st.in_poll.store(false, std::memory_order_release);
    if (flag != 0) {
        systhread_mutex_lock(g->list_mutex);
        const bool remaining = g->first != nullptr;
        systhread_mutex_unlock(g->list_mutex);
        if (remaining)
            systimer_signal();
    }
    critical_exit(region);
    return 0;
}

KIV_EXPORT void scheduler_run(t_scheduler* s, double until)
{
    scheduler_run_flags(s, 0, until);
}

KIV_EXPORT void scheduler_run_flags(t_scheduler* s, long flags, double until)
{
    if (!s)
        return;
    const bool locking = !(flags & 2);
    const double slop = current_slop();
    store(s->timer_base, systimer_gettime());
    t_scheduler* r = resolve(s);
    if (state().stop_count.load(std::memory_order_acquire) != 0) {
        // Emptied under its mutex: other threads may be setting clocks meanwhile.
        if (locking)
            r = lock_list(s);
        list_empty(r);
        if (locking)
            unlock_list(r);
        return;
    }
    if (!(flags & 1) && !systhread_ismainthread())
        systhread_settimermark(1);
    t_critical region = s->timer_critical ? s->timer_critical : g_timer_critical;
    if (locking && critical_tryenter(region) != 0)
        return;
    t_scheduler* previous = scheduler_set(s);

    const long throttle = state().throttle.load(std::memory_order_relaxed);
    for (long i = 0; i < throttle; ++i) {
        DueClock due{};
        const bool taken = take_head(resolve(s), locking,
                                     [&](t_clock* head) {
                                         if (until < head->reported)
                                             return false;
                                         const double t = load(s->time);
                                         store(s->time, t - head->due < slop ? head->reported : until);
                                         return true;
                                     },
                                     due);
        if (!taken)
            break;
        if (!due.queued)
            clock_fire(due.callback, due.argument);
    }

    store(s->time, until);
    if (locking)
        critical_exit(region);
    scheduler_set(previous);
}

KIV_EXPORT long sched_setpollthrottle(long value, long* old)
{
    const long was = state().throttle.load(std::memory_order_relaxed);
    if (old)
        *old = was;
    if (value != -1)
        state().throttle.store(value, std::memory_order_relaxed);
    return was;
}

KIV_EXPORT double sched_setslop(double value, double* old)
{
    const double was = state().slop.load(std::memory_order_relaxed);
    if (old)
        *old = was;
    if (value != -1.0)
        state().slop.store(value, std::memory_order_relaxed);
    return was;
}

KIV_EXPORT void sched_set_triggerschedpollmethod(void (*trigger)(void))
{
    state().poll_trigger.store(trigger, std::memory_order_release);
}

KIV_EXPORT void sched_triggerschedpoll(void)
{
    if (auto trigger = state().poll_trigger.load(std::memory_order_acquire))
        trigger();
}

KIV_EXPORT void sched_set_schedshouldstopmethod(long (*should_stop)(void))
{
    state().should_stop.store(should_stop, std::memory_order_release);
}

long sched_shouldstop(void)
{
    auto hook = state().should_stop.load(std::memory_order_acquire);
    return hook ? hook() : 0;
}

}  // extern "C"
