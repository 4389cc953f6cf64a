// The kernel's millisecond clock on the monotonic host clock, and real-time scheduling
// for the calling thread.
#include "kiv/systimer.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/hostclock.h"

namespace {

// Host-clock nanoseconds at which the reading is 0; fixed by the first reading or time set.
constexpr int64_t kNotStarted = INT64_MIN;
std::atomic<int64_t> s_ostime_startnanos{kNotStarted};

int64_t host_nanos()
{
    return static_cast<int64_t>(kiv::platform::hostclock_nanos());
}

int64_t origin(int64_t now)
{
    int64_t o = s_ostime_startnanos.load(std::memory_order_acquire);
    if (o != kNotStarted)
        return o;
    if (s_ostime_startnanos.compare_exchange_strong(o, now, std::memory_order_acq_rel))
        return now;
    return o;  // another thread fixed it first
}

}  // namespace

extern "C" {

double g_timer_current_time = 0.0;

double mactimer_gettime(void)
{
    const int64_t now = host_nanos();
    return static_cast<double>(now - origin(now)) * 1e-6;
}

double systimer_gettime(void)
{
    return mactimer_gettime();
}

void mactimer_settime(double ms)
{
    const int64_t now = host_nanos();
    int64_t o = origin(now);
    int64_t moved;
    do {
        const double reading = static_cast<double>(now - o) * 1e-6;
        moved = o + static_cast<int64_t>(std::trunc((reading - ms) * 1e6));
    } while (!s_ostime_startnanos.compare_exchange_weak(o, moved, std::memory_order_acq_rel));
}

void systimer_settime(double ms)
{
    mactimer_settime(ms);
    __atomic_store(&g_timer_current_time, &ms, __ATOMIC_RELAXED);
}

t_atom_ulong milliseconds_to_nanoseconds(double ms)
{
    if (!(ms > 0.0))  // negative or NaN
        return 0;
    const double ns = ms * 1e6;
    if (ns >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<t_atom_ulong>(ns);
}

long mach_set_realtime(t_atom_ulong period, t_atom_ulong computation, t_atom_ulong constraint)
{
    // The first-in-first-out real-time class has no period or budget; the values only
    // describe the load. A middle priority leaves room above for the audio engine.
    (void)period;
    (void)computation;
    (void)constraint;
    const int min = sched_get_priority_min(SCHED_FIFO);
    const int max = sched_get_priority_max(SCHED_FIFO);
    sched_param param{};
    param.sched_priority = min + (max - min) / 2;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
        std::fputs("set_realtime() failed.\n", stdout);
        return -1;
    }
    return 0;
}

void mach_dump_realtime_constraints(const char* label)
{
    (void)label;
}

}  // extern "C"
