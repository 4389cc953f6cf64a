// Mutexes (plain, error-checking, recursive, made on first lock) and conditions.
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <climits>
#include <cmath>
#include <new>

#include "kiv/systhread.h"

// Wraps pthread mutexes and condition variables in heap objects behind a C interface and hands
// pthread error codes back unchanged as longs. A mutex comes either from systhread_mutex_new or,
// at the first lock, from systhread_mutex_newlock, which creates it in the caller's slot. Lock,
// unlock, wait and signal calls need a live handle. A waiter must hold the mutex it passes;
// pthread releases it during the wait and takes it again before returning.
struct systhread_mutex {
    pthread_mutex_t m;
};

struct systhread_cond {
    pthread_cond_t c;
};

namespace {

// Guards the first creation of every mutex made by systhread_mutex_newlock.
pthread_mutex_t s_systhread_newlock_mutex = PTHREAD_MUTEX_INITIALIZER;

constexpr double kLongestWaitSeconds = 31536000.0;

// The process-wide recursive region; usable before any start-up step has run.
systhread_mutex s_timer_critical = {PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP};

int mutex_type(long flags)
{
    // Recursive wins when both flags are set.
    if (flags & SYSTHREAD_MUTEX_RECURSIVE)
        return PTHREAD_MUTEX_RECURSIVE;
    if (flags & SYSTHREAD_MUTEX_ERRORCHECK)
        return PTHREAD_MUTEX_ERRORCHECK;
    return PTHREAD_MUTEX_NORMAL;
}

}  // namespace

extern "C" {

// Points at a static object, so it must never go to systhread_mutex_free, which would delete it.
t_critical g_timer_critical = &s_timer_critical;

long systhread_mutex_new(t_systhread_mutex* mutex, long flags)
{
    if (!mutex)
        return -1;
    auto* x = new (std::nothrow) systhread_mutex;
    if (!x)
        return KIV_ERR_OUT_OF_MEMORY;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, mutex_type(flags));
    const int err = pthread_mutex_init(&x->m, &attr);
    pthread_mutexattr_destroy(&attr);
    if (err != 0) {
        delete x;
        *mutex = nullptr;
        return err;
    }
    *mutex = x;
    return 0;
}

long systhread_mutex_free(t_systhread_mutex mutex)
{
    // Null is accepted; otherwise nobody may hold or be waiting for the mutex.
    if (mutex) {
        pthread_mutex_destroy(&mutex->m);
        delete mutex;
    }
    return 0;
}

long systhread_mutex_lock(t_systhread_mutex mutex)
{
    return pthread_mutex_lock(&mutex->m);
}

long systhread_mutex_unlock(t_systhread_mutex mutex)
{
    return pthread_mutex_unlock(&mutex->m);
}

long systhread_mutex_trylock(t_systhread_mutex mutex)
{
    return pthread_mutex_trylock(&mutex->m);
}

long systhread_mutex_newlock(t_systhread_mutex* slot, long flags)
{
    if (!slot)
        return -1;
    // The acquire load pairs with the release store below: a thread that sees the pointer also
    // sees an initialised mutex, and skips the creation lock.
    t_systhread_mutex mutex = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!mutex) {
        pthread_mutex_lock(&s_systhread_newlock_mutex);
        // Another thread may have filled the slot while this one waited for the creation lock.
        mutex = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
        if (!mutex) {
            // Creates into the local variable, so a failure leaves the slot null and a later call
            // can try again.
            if (long err = systhread_mutex_new(&mutex, flags)) {
                pthread_mutex_unlock(&s_systhread_newlock_mutex);
                return err;
            }
            __atomic_store_n(slot, mutex, __ATOMIC_RELEASE);
        }
        pthread_mutex_unlock(&s_systhread_newlock_mutex);
    }
    return systhread_mutex_lock(mutex);
}

long systhread_cond_new(t_systhread_cond* cond, long flags)
{
    (void)flags;
    if (!cond)
        return -1;
    auto* x = new (std::nothrow) systhread_cond;
    if (!x)
        return KIV_ERR_OUT_OF_MEMORY;
    // Relative waits are measured on the monotonic clock, immune to wall-clock changes.
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    const int err = pthread_cond_init(&x->c, &attr);
    pthread_condattr_destroy(&attr);
    if (err != 0) {
        delete x;
        *cond = nullptr;
        return err;
    }
    *cond = x;
    return 0;
}

long systhread_cond_free(t_systhread_cond cond)
{
    if (cond) {
        pthread_cond_destroy(&cond->c);
        delete cond;
    }
    return 0;
}

long systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex)
{
    // Wake-ups can be spurious, so callers must test their condition again in a loop.
    return pthread_cond_wait(&cond->c, &mutex->m);
}

long systhread_cond_timedwait(t_systhread_cond cond, t_systhread_mutex mutex, double seconds)
{
    if (!(seconds > 0.0))  // also NaN
        seconds = 0.0;
    // Infinity and other huge values would not fit the time_t cast; they become a wait of 365
    // days.
    if (seconds > double(INT32_MAX))
        seconds = kLongestWaitSeconds;
    const double whole = std::floor(seconds);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(whole);
    deadline.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    // Carries whole seconds, as tv_nsec must stay below 1000000000. At clock 10.7 s with a wait of
    // 1.5 s, the sums are 11 s and 1200000000 ns, which become 12 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return pthread_cond_timedwait(&cond->c, &mutex->m, &deadline);
}

long systhread_cond_signal(t_systhread_cond cond)
{
    return pthread_cond_signal(&cond->c);
}

long systhread_cond_broadcast(t_systhread_cond cond)
{
    return pthread_cond_broadcast(&cond->c);
}

}  // extern "C"
