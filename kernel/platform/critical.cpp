// Critical regions: recursive mutexes; a null region is the process-wide g_timer_critical.
#include "kiv/systhread.h"

#include <cstdint>

namespace {

inline t_critical resolve(t_critical region)
{
    if (!region || reinterpret_cast<uintptr_t>(region) == UINTPTR_MAX)
        return g_timer_critical;
    return region;
}

}  // namespace

extern "C" {

void critical_new(t_critical* region)
{
    if (!region)
        return;
    *region = nullptr;
    systhread_mutex_new(region, SYSTHREAD_MUTEX_RECURSIVE);
}

void critical_free(t_critical region)
{
    // The default region lives for the whole run.
    if (resolve(region) != region || region == g_timer_critical)
        return;
    systhread_mutex_free(region);
}

void critical_enter(t_critical region)
{
    systhread_mutex_lock(resolve(region));
}

void critical_exit(t_critical region)
{
    systhread_mutex_unlock(resolve(region));
}

short critical_tryenter(t_critical region)
{
    return static_cast<short>(systhread_mutex_trylock(resolve(region)));
}

}  // extern "C"
