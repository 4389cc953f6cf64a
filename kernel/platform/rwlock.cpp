// Read-write locks: the platform's (kind 0) and a light spinning one (kind 1) for
// short sections read from real-time threads. Both start with their kind's table.
#include <pthread.h>
#include <sched.h>
#include <xmmintrin.h>

#include <atomic>
#include <new>

#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"
#include "kiv/systimer.h"

namespace {

using LockOp = long (*)(t_systhread_rwlock);

// Operations shared by every lock of one kind, in this order.
struct RwlockOps {
    LockOp rdlock;
    LockOp tryrdlock;
    LockOp rdunlock;
    LockOp wrlock;
    LockOp trywrlock;
    LockOp wrunlock;
    LockOp free;
    // Null for a kind without a spin time; the exported calls then return -1.
    long (*setspintime)(t_systhread_rwlock, double);
    long (*getspintime)(t_systhread_rwlock, double*);
};

}  // namespace

// The common start of both lock structs. Callers hold a pointer to it and the operations cast that
// back to the full struct, so `head` has to stay the first member of each.
struct systhread_rwlock {
    const RwlockOps* ops;
};

namespace {

// ---- platform kind ----

struct PlatformLock {
    systhread_rwlock head;
    pthread_rwlock_t rw;
};

pthread_rwlock_t* rw(t_systhread_rwlock x)
{
    return &reinterpret_cast<PlatformLock*>(x)->rw;
}

long platform_rdlock(t_systhread_rwlock x) { return pthread_rwlock_rdlock(rw(x)); }
long platform_tryrdlock(t_systhread_rwlock x) { return pthread_rwlock_tryrdlock(rw(x)); }
// Pthreads ends a read and a write hold with the same call, so this fills both unlock slots of the
// table.
long platform_unlock(t_systhread_rwlock x) { return pthread_rwlock_unlock(rw(x)); }
long platform_wrlock(t_systhread_rwlock x) { return pthread_rwlock_wrlock(rw(x)); }
long platform_trywrlock(t_systhread_rwlock x) { return pthread_rwlock_trywrlock(rw(x)); }
// Destroys the pthread lock but not its memory, which systhread_rwlock_free releases afterwards.
long platform_free(t_systhread_rwlock x) { return pthread_rwlock_destroy(rw(x)); }

constexpr RwlockOps kPlatformOps = {platform_rdlock, platform_tryrdlock, platform_unlock,
                                    platform_wrlock, platform_trywrlock, platform_unlock,
                                    platform_free,   nullptr,            nullptr};

// ---- light kind ----
//
// Readers announce themselves in `readers`, writers in `writers`; both counts change with
// sequentially consistent operations, so of a reader and a writer that announce at once at
// least one sees the other. A reader that sees a writer withdraws while it waits, so the
// writer always gets through (writer preference) and the two never wait on each other.

struct LightLock {
    systhread_rwlock head;
    // At 0 or below, waits have no time limit.
    std::atomic<double> spintime_ms{0.0};
    // Includes readers that are still trying, so it can be above 0 for a moment while nobody
    // reads.
    std::atomic<int32_t> readers{0};
    // Stays 0 or 1, because it is changed with writer_mutex held.
    std::atomic<int32_t> writers{0};
    t_systhread_mutex writer_mutex = nullptr;
};

LightLock* light(t_systhread_rwlock x)
{
    return reinterpret_cast<LightLock*>(x);
}

// Spins until `busy` reads 0; false when a positive spin time ran out first.
class SpinWait {
public:
    // The limit is read once, so a change made during a wait affects later waits. `limit_` must be
    // declared before `start_`, whose initialiser uses it.
    explicit SpinWait(const LightLock* lock)
        : limit_(lock->spintime_ms.load(std::memory_order_relaxed))
        , start_(limit_ > 0.0 ? systimer_gettime() : 0.0)
    {
    }

    bool until_zero(const std::atomic<int32_t>& busy)
    {
        // The count is tested before the clock, so the wait succeeds on a count of 0 even when the
        // time is already up.
        while (busy.load(std::memory_order_seq_cst) != 0) {
            if (expired())
                return false;
            pause();
        }
        return true;
    }

    bool expired() const { return limit_ > 0.0 && systimer_gettime() - start_ > limit_; }

private:
    // The tally carries over between until_zero() calls on one object: pauses 1 to 63 spin, the
    // 64th yields.
    void pause()
    {
        // Short busy spins first; then give the CPU to the thread that holds the lock.
        if (++spins_ < 64)
            _mm_pause();
        else
            sched_yield();
    }

    double limit_;
    double start_;
    unsigned spins_ = 0;
};

// Returns 0 with the reader counted, or -1 with the count put back. A thread that already reads
// must not call this again: with a writer waiting, the second call would wait for that writer,
// which itself waits for the first read to end.
long light_rdlock(t_systhread_rwlock x)
{
    LightLock* l = light(x);
    l->readers.fetch_add(1, std::memory_order_seq_cst);
    if (l->writers.load(std::memory_order_seq_cst) == 0)
        return 0;
    SpinWait wait(l);
    for (;;) {
        l->readers.fetch_sub(1, std::memory_order_seq_cst);
        if (!wait.until_zero(l->writers))
            return -1;
        l->readers.fetch_add(1, std::memory_order_seq_cst);
        // Another writer may have announced itself since the wait ended, so the check is repeated
        // after counting in.
        if (l->writers.load(std::memory_order_seq_cst) == 0)
            return 0;
        // Bounds a reader that keeps losing to new writers. The count just raised is taken back,
        // or writers would wait for a reader that has left.
        if (wait.expired()) {
            l->readers.fetch_sub(1, std::memory_order_seq_cst);
            return -1;
        }
    }
}

long light_tryrdlock(t_systhread_rwlock x)
{
    LightLock* l = light(x);
    // This brief count can make a light_trywrlock running at the same moment fail, even if this
    // call then gives up too.
    l->readers.fetch_add(1, std::memory_order_seq_cst);
    if (l->writers.load(std::memory_order_seq_cst) == 0)
        return 0;
    l->readers.fetch_sub(1, std::memory_order_seq_cst);
    return -1;
}

long light_rdunlock(t_systhread_rwlock x)
{
    light(x)->readers.fetch_sub(1, std::memory_order_seq_cst);
    return 0;
}

// The mutex shuts out other writers, the raised count turns new readers away, and then the readers
// already inside are waited for. The spin time covers that last step, not the wait for the mutex.
long light_wrlock(t_systhread_rwlock x)
{
    LightLock* l = light(x);
    if (long err = systhread_mutex_lock(l->writer_mutex))
        return err;
    l->writers.fetch_add(1, std::memory_order_seq_cst);
    SpinWait wait(l);
    if (wait.until_zero(l->readers))
        return 0;
    // Undone in reverse order; lowering the count lets the readers that withdrew come in again.
    l->writers.fetch_sub(1, std::memory_order_seq_cst);
    systhread_mutex_unlock(l->writer_mutex);
    return -1;
}

long light_trywrlock(t_systhread_rwlock x)
{
    LightLock* l = light(x);
    if (systhread_mutex_trylock(l->writer_mutex) != 0)
        return -1;
    l->writers.fetch_add(1, std::memory_order_seq_cst);
    if (l->readers.load(std::memory_order_seq_cst) == 0)
        return 0;
    l->writers.fetch_sub(1, std::memory_order_seq_cst);
    systhread_mutex_unlock(l->writer_mutex);
    return -1;
}

long light_wrunlock(t_systhread_rwlock x)
{
    LightLock* l = light(x);
    // Lowered before the mutex is released, so that the next writer raises the count from 0 to 1,
    // not to 2.
    l->writers.fetch_sub(1, std::memory_order_seq_cst);
    systhread_mutex_unlock(l->writer_mutex);
    return 0;
}

long light_free(t_systhread_rwlock x)
{
    LightLock* l = light(x);
    systhread_mutex_free(l->writer_mutex);
    // Ends the object that new_light built in the block; the memory itself is left to
    // systhread_rwlock_free.
    l->~LightLock();
    return 0;
}

long light_setspintime(t_systhread_rwlock x, double ms)
{
    light(x)->spintime_ms.store(ms, std::memory_order_relaxed);
    return 0;
}

long light_getspintime(t_systhread_rwlock x, double* ms)
{
    if (!ms)
        return -1;
    *ms = light(x)->spintime_ms.load(std::memory_order_relaxed);
    return 0;
}

constexpr RwlockOps kLightOps = {light_rdlock,   light_tryrdlock,   light_rdunlock,
                                 light_wrlock,   light_trywrlock,   light_wrunlock,
                                 light_free,     light_setspintime, light_getspintime};

long new_platform(t_systhread_rwlock* out)
{
    auto* block = reinterpret_cast<PlatformLock*>(sysmem_newptrclear(sizeof(PlatformLock)));
    if (!block)
        return -1;
    block->head.ops = &kPlatformOps;
    // On failure the block is freed here and the caller's handle stays null, as
    // systhread_rwlock_new set it.
    if (int err = pthread_rwlock_init(&block->rw, nullptr)) {
        sysmem_freeptr(block);
        return err;
    }
    *out = &block->head;
    return 0;
}

long new_light(t_systhread_rwlock* out)
{
    void* block = sysmem_newptrclear(sizeof(LightLock));
    if (!block)
        return -1;
    // Cleared memory alone does not make the atomics live objects, so the lock is constructed
    // inside the block.
    auto* l = new (block) LightLock;
    l->head.ops = &kLightOps;
    const long err = systhread_mutex_new(&l->writer_mutex, SYSTHREAD_MUTEX_NORMAL);
    if (err != 0) {
        l->~LightLock();
        sysmem_freeptr(block);
        return err;
    }
    *out = &l->head;
    return 0;
}

}  // namespace

extern "C" {

long systhread_rwlock_new(t_systhread_rwlock* lock, long kind)
{
    if (!lock)
        return -1;
    *lock = nullptr;
    switch (kind) {
    case SYSTHREAD_RWLOCK_NORMAL:
        return new_platform(lock);
    case SYSTHREAD_RWLOCK_LITE:
        return new_light(lock);
    default:
        return -1;
    }
}

long systhread_rwlock_free(t_systhread_rwlock lock)
{
    if (!lock)
        return -1;
    const long err = lock->ops->free(lock);
    // Released even when the kind's own free reports an error, so the handle is gone either way.
    // `lock` is also the block's address, because `head` comes first.
    sysmem_freeptr(lock);
    return err;
}

// In these calls 0 means success, but failures differ by kind: the platform lock returns a pthread
// error number such as EBUSY where the light one returns -1. Compare with 0, not with -1.
long systhread_rwlock_rdlock(t_systhread_rwlock lock) { return lock ? lock->ops->rdlock(lock) : -1; }
long systhread_rwlock_tryrdlock(t_systhread_rwlock lock) { return lock ? lock->ops->tryrdlock(lock) : -1; }
long systhread_rwlock_rdunlock(t_systhread_rwlock lock) { return lock ? lock->ops->rdunlock(lock) : -1; }
long systhread_rwlock_wrlock(t_systhread_rwlock lock) { return lock ? lock->ops->wrlock(lock) : -1; }
long systhread_rwlock_trywrlock(t_systhread_rwlock lock) { return lock ? lock->ops->trywrlock(lock) : -1; }
long systhread_rwlock_wrunlock(t_systhread_rwlock lock) { return lock ? lock->ops->wrunlock(lock) : -1; }

long systhread_rwlock_setspintime(t_systhread_rwlock lock, double spintime_ms)
{
    if (!lock || !lock->ops->setspintime)
        return -1;
    return lock->ops->setspintime(lock, spintime_ms);
}

long systhread_rwlock_getspintime(t_systhread_rwlock lock, double* spintime_ms)
{
    if (!lock || !lock->ops->getspintime)
        return -1;
    return lock->ops->getspintime(lock, spintime_ms);
}

}  // extern "C"
