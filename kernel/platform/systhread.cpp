// Threads: start with the common entry, priorities, sleep, join, main thread,
// per-thread marks and the floating-point mode of kernel threads.
#include "kiv/systhread.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "kiv/post.h"
#include "kiv/sysmem.h"

// Wraps POSIX threads in handles that carry the bytes of a pthread_t. A new thread receives its
// function through a heap record, frees it, and sets its priority and denormal mode before the
// function runs. Priorities from -30 to 30 are scaled onto the range of the thread's scheduling
// policy. The audio and timer marks live in thread-specific keys made once on first use, and the
// main thread is remembered in a pair of atomics.
static_assert(sizeof(pthread_t) <= sizeof(t_systhread), "a thread id must fit a handle");
static_assert(sizeof(pthread_key_t) == sizeof(t_systhread_key), "key width");

namespace {

constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x40;

// What the new thread needs; freed by the thread before its function runs.
struct StartRecord {
    t_systhread_proc proc;
    void* arg;
    int32_t priority;
};

// Per-thread keys and the lazy-creation lock, made once.
struct ThreadKeys {
    pthread_key_t istimerthread = 0;
    pthread_key_t isaudiothread = 0;
    pthread_key_t inaudioperform = 0;
};

std::once_flag s_init_once;
ThreadKeys s_keys;

std::atomic<bool> s_mainthread_recorded{false};
std::atomic<pthread_t> s_systhread_mainthread{};
std::atomic<void (*)(void)> s_timerthread_exit_hook{nullptr};

pthread_t to_pthread(t_systhread t)
{
    // Copies bytes instead of casting, so the code does not depend on whether pthread_t is an
    // integer or a pointer.
    pthread_t p{};
    std::memcpy(&p, &t, sizeof p);
    return p;
}

t_systhread from_pthread(pthread_t p)
{
    t_systhread t = nullptr;
    std::memcpy(&t, &p, sizeof p);
    return t;
}

void make_keys()
{
    pthread_key_create(&s_keys.istimerthread, nullptr);
    pthread_key_create(&s_keys.isaudiothread, nullptr);
    pthread_key_create(&s_keys.inaudioperform, nullptr);
}

const ThreadKeys& keys()
{
    std::call_once(s_init_once, make_keys);
    return s_keys;
}

intptr_t key_value(pthread_key_t key)
{
    return reinterpret_cast<intptr_t>(pthread_getspecific(key));
}

// The key's pointer slot holds a plain count, never an address. It starts at null, which reads as
// 0, and the keys have no destructor that would try to follow it. Counting lets begin and end
// pairs nest: after two begins and one end the mark is still set.
void key_add(pthread_key_t key, intptr_t delta)
{
    pthread_setspecific(key, reinterpret_cast<void*>(key_value(key) + delta));
}

void* systhread_threadproc(void* p)
{
    auto* rec = static_cast<StartRecord*>(p);
    // Everything is copied out first because the record is freed before proc runs, which may take
    // as long as the program does.
    const t_systhread_proc proc = rec->proc;
    void* const arg = rec->arg;
    const long priority = rec->priority;
    sysmem_freeptr(rec);

    // Priority 0 leaves the thread with what it was created with. The result of the call is
    // ignored, so a refused priority does not keep proc from running.
    if (priority != 0)
        systhread_setpriority(systhread_self(), priority);
    systhread_eliminatedenormals();

    void* result = proc(arg);

    // Tested after proc, because the mark is set by the thread itself while it runs.
    if (systhread_hastimermark()) {
        if (auto hook = s_timerthread_exit_hook.load(std::memory_order_acquire))
            hook();
    }
    return result;
}

void sleep_nanos(long long nanos)
{
    timespec ts{static_cast<time_t>(nanos / 1000000000LL), static_cast<long>(nanos % 1000000000LL)};
    // nanosleep writes the remaining time back into ts, so a signal does not lengthen or shorten
    // the sleep as a whole.
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

}  // namespace

extern "C" {

void systhread_init(void)
{
    keys();
    bool expected = false;
    // Only the first call records its thread; later calls from other threads change nothing.
    if (s_mainthread_recorded.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        s_systhread_mainthread.store(pthread_self(), std::memory_order_release);
}

void systhread_setmainthread(void)
{
    // The id is stored before the flag, so a thread that sees the flag set through this call also
    // sees the id.
    s_systhread_mainthread.store(pthread_self(), std::memory_order_release);
    s_mainthread_recorded.store(true, std::memory_order_release);
}

long systhread_ismainthread(void)
{
    if (s_mainthread_recorded.load(std::memory_order_acquire))
        return pthread_equal(pthread_self(), s_systhread_mainthread.load(std::memory_order_acquire)) ? 1 : 0;
    // Before the kernel has started, the process's first thread stands in.
    return syscall(SYS_gettid) == getpid() ? 1 : 0;
}

int systhread_priority_to_platform(long priority, int min, int max)
{
    // Maps -30 to min and 30 to max, cutting the fraction. With a range of 1 to 99, priority 0
    // gives 50 and priority 10 gives 66.33, so 66. Values outside -30 to 30 are not clamped and
    // land outside the range.
    const double x = (priority + 30) / 60.0;
    return static_cast<int>(std::trunc(x * max + (1.0 - x) * min));
}

long systhread_priority_from_platform(int platform_priority, int min, int max)
{
    if (max == min)  // a policy without a range (the default time-sharing one)
        return 0;
    // The inverse of the mapping above, also truncated toward zero, so a round trip can lose a
    // step: with a range of 1 to 99, priority 10 becomes 66, and 66 comes back as 9.796, so 9.
    const double b = double(platform_priority - min) / double(max - min);
    return static_cast<long>(std::trunc(30.0 * b - 30.0 * (1.0 - b)));
}

long systhread_create(t_systhread_proc proc, void* arg, size_t stacksize, long priority, long flags,
                      t_systhread* thread)
{
    (void)stacksize;
    (void)flags;
    auto* rec = reinterpret_cast<StartRecord*>(sysmem_newptr(sizeof(StartRecord)));
    if (!rec)
        return -1;
    rec->proc = proc;
    rec->arg = arg;
    rec->priority = static_cast<int32_t>(priority);
    pthread_t tid{};
    // On success the record belongs to the new thread and must not be touched here again. The
    // thread may already be running before *thread is written, so proc cannot count on finding its
    // handle there.
    const int err = pthread_create(&tid, nullptr, systhread_threadproc, rec);
    if (err != 0) {
        sysmem_freeptr(rec);
        return err;
    }
    if (thread)
        *thread = from_pthread(tid);
    return 0;
}

long systhread_setpriority(t_systhread thread, long priority)
{
    const pthread_t t = to_pthread(thread);
    int policy = 0;
    sched_param param{};
    if (int err = pthread_getschedparam(t, &policy, &param))
        return err;
    // The policy is kept and only the priority within it changes. Under the default time-sharing
    // policy on Linux both limits are 0, so any priority becomes 0.
    param.sched_priority = systhread_priority_to_platform(priority, sched_get_priority_min(policy),
                                                          sched_get_priority_max(policy));
    return pthread_setschedparam(t, policy, &param);
}

long systhread_getpriority(t_systhread thread)
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(to_pthread(thread), &policy, &param) != 0)
        return 0;
    return systhread_priority_from_platform(param.sched_priority, sched_get_priority_min(policy),
                                            sched_get_priority_max(policy));
}

void systhread_set_name(const char* name)
{
    if (!name)
        return;
    // Linux refuses thread names longer than 15 characters plus the terminator, so a longer one is
    // cut instead of being lost.
    char cut[16];
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    pthread_setname_np(pthread_self(), cut);
}

void systhread_sleep(long count)
{
    // Counts whose nanoseconds do not fit sleep the longest time that does (some 292 years).
    constexpr long long kLongest = LLONG_MAX;
    // Positive counts are milliseconds, negative ones microseconds: 5 sleeps 5 ms and -1000 sleeps
    // 1 ms. The bound is tested before multiplying, since the product could overflow.
    if (count > 0)
        sleep_nanos(count > kLongest / 1000000 ? kLongest : count * 1000000LL);
    else
        sleep_nanos(count < -(kLongest / 1000) ? kLongest : -static_cast<long long>(count) * 1000LL);
}

long systhread_join(t_systhread thread, unsigned int* retval)
{
    if (!thread)
        return -1;
    void* result = nullptr;
    const int err = pthread_join(to_pthread(thread), &result);
    // Only the low 32 bits of the result are handed on, so a thread that exits with -1 is read as
    // 4294967295.
    if (err == 0 && retval)
        *retval = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(result));
    return err;
}

long systhread_timedjoin(t_systhread thread, unsigned int* retval, long timeout_ms)
{
    if (!thread)
        return -1;
    if (timeout_ms < 0)
        timeout_ms = 0;
    timespec deadline{};
    // pthread_timedjoin_np takes an absolute time on the realtime clock, not a duration.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeout_ms / 1000;
    deadline.tv_nsec += (timeout_ms % 1000) * 1000000L;
    // Nanoseconds must stay below one second. Adding 1500 ms to 10.7 s gives 11 s and 1200000000
    // ns, which is carried to 12.2 s.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // Joins only if the thread ends in time; otherwise it stays running and joinable.
    void* result = nullptr;
    const int err = pthread_timedjoin_np(to_pthread(thread), &result, &deadline);
    if (err == ETIMEDOUT)
        return KIV_ERR_TIMEOUT;
    if (err == 0 && retval)
        *retval = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(result));
    return err;
}

long systhread_detach(t_systhread thread)
{
    return pthread_detach(to_pthread(thread));
}

long systhread_equal(t_systhread a, t_systhread b)
{
    return pthread_equal(to_pthread(a), to_pthread(b)) ? 1 : 0;
}

t_systhread systhread_self(void)
{
    return from_pthread(pthread_self());
}

void systhread_exit(long status)
{
    pthread_exit(reinterpret_cast<void*>(static_cast<intptr_t>(status)));
}

long systhread_terminate(t_systhread thread)
{
    (void)thread;
    return 0;
}

void systhread_shutdown(void) {}

void systhread_eliminatedenormals(void)
{
    // The control register belongs to the calling thread, so each thread has to make this call for
    // itself. The other bits are kept.
    _mm_setcsr(_mm_getcsr() | kFlushToZero | kDenormalsAreZero);
}

void systhread_markasaudiothread_begin(void)
{
    key_add(keys().isaudiothread, 1);
}

void systhread_markasaudiothread_end(void)
{
    key_add(keys().isaudiothread, -1);
}

long systhread_isaudiothread(void)
{
    return key_value(keys().isaudiothread) != 0 ? 1 : 0;
}

void systhread_inaudioperform_begin(void)
{
    key_add(keys().inaudioperform, 1);
}

void systhread_inaudioperform_end(void)
{
    key_add(keys().inaudioperform, -1);
}

long systhread_inaudioperform(void)
{
    return key_value(keys().inaudioperform) != 0 ? 1 : 0;
}

void systhread_settimermark(long on)
{
    // Stored as given and not counted, unlike the audio marks: a single call with 0 clears it
    // however often it was set.
    pthread_setspecific(keys().istimerthread, reinterpret_cast<void*>(static_cast<intptr_t>(on)));
}

long systhread_hastimermark(void)
{
    return key_value(keys().istimerthread) != 0 ? 1 : 0;
}

void systhread_set_timerthread_exit_hook(void (*hook)(void))
{
    s_timerthread_exit_hook.store(hook, std::memory_order_release);
}

// A sequentially consistent read-modify-write of one shared word rather than a fence: on
// x86-64 a locked operation is a full barrier, and in the language's model the calls are
// ordered one after another on the word, each synchronising with the ones before it, so what a
// thread did before its call happens before what another does after a later call. (Thread
// checkers understand this; they do not model fences.)
void sysatomic_memorybarrier(void)
{
    static std::atomic<unsigned> s_barrier{0};
    s_barrier.fetch_add(1, std::memory_order_seq_cst);
}

long systhread_key_create(t_systhread_key* key, void (*destructor)(void*))
{
    // Destructors are refused outright, so whoever stores an allocated value under a key must free
    // it before the thread ends.
    if (destructor) {
        error("systhread_key_create: destructor must be NULL!");
        return -1;
    }
    if (!key)
        return -1;
    pthread_key_t k{};
    const int err = pthread_key_create(&k, nullptr);
    if (err == 0)
        *key = k;
    return err;
}

long systhread_key_delete(t_systhread_key key)
{
    return pthread_key_delete(key);
}

void* systhread_getspecific(t_systhread_key key)
{
    return pthread_getspecific(key);
}

long systhread_setspecific(t_systhread_key key, const void* value)
{
    return pthread_setspecific(key, value);
}

}  // extern "C"
