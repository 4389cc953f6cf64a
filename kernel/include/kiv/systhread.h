/* Threads, mutexes, critical regions, conditions, read-write locks, thread keys,
   named semaphores and named shared memory. */
#ifndef KIV_SYSTHREAD_H
#define KIV_SYSTHREAD_H

#include "kiv/types.h"

KIV_BEGIN_C

/* A platform thread identifier; 0 is no thread. */
typedef void* t_systhread;
/* Thread function: its result's low 32 bits are what a join reports. */
typedef void* (*t_systhread_proc)(void* arg);

typedef struct systhread_mutex* t_systhread_mutex;
typedef struct systhread_cond* t_systhread_cond;
typedef struct systhread_rwlock* t_systhread_rwlock;
/* A critical region is a recursive mutex; null (or all ones) names g_timer_critical. */
typedef t_systhread_mutex t_critical;
typedef unsigned int t_systhread_key;
typedef void* t_syssem;
typedef struct sysshmem* t_sysshmem;

/* Mutex flags: recursive wins over error-checking; neither gives a plain mutex. */
enum {
    SYSTHREAD_MUTEX_NORMAL = 0,
    SYSTHREAD_MUTEX_ERRORCHECK = 1,
    SYSTHREAD_MUTEX_RECURSIVE = 2
};

/* Read-write lock kinds. */
enum {
    SYSTHREAD_RWLOCK_NORMAL = 0,
    SYSTHREAD_RWLOCK_LITE = 1
};

/* sysshmem_alloc flag: map read-only. */
enum { SYSSHMEM_FLAGS_READONLY = 1 };

/* ---- threads ---- */

/* Starts `proc(arg)` at priority -30..30 (0 keeps the default); stack size and flags are
   ignored. 0, the platform's error, or -1 when the start record cannot be allocated. */
KIV_EXPORT long systhread_create(t_systhread_proc proc, void* arg, size_t stacksize, long priority,
                                 long flags, t_systhread* thread);
/* Maps -30..30 onto the thread's policy range and applies it; the platform's result. */
KIV_EXPORT long systhread_setpriority(t_systhread thread, long priority);
/* The thread's priority mapped back to -30..30. */
KIV_EXPORT long systhread_getpriority(t_systhread thread);
/* Names the calling thread (cut to the platform's 15 characters). */
KIV_EXPORT void systhread_set_name(const char* name);
/* count > 0: milliseconds; count <= 0: |count| microseconds. Beyond some 292 years, that long. */
KIV_EXPORT void systhread_sleep(long count);
/* Waits for the thread; stores the low 32 bits of its result. -1 for a null thread. */
KIV_EXPORT long systhread_join(t_systhread thread, unsigned int* retval);
/* As systhread_join, but gives up after `timeout_ms` with -5, leaving the thread running. */
KIV_EXPORT long systhread_timedjoin(t_systhread thread, unsigned int* retval, long timeout_ms);
KIV_EXPORT long systhread_detach(t_systhread thread);
KIV_EXPORT long systhread_equal(t_systhread a, t_systhread b);
KIV_EXPORT t_systhread systhread_self(void);
KIV_EXPORT void systhread_exit(long status);
/* 1 on the main thread, else 0. */
KIV_EXPORT long systhread_ismainthread(void);
/* Do nothing (kept for externals). */
KIV_EXPORT long systhread_terminate(t_systhread thread);
KIV_EXPORT void systhread_shutdown(void);
/* Sets flush-to-zero and denormals-are-zero for the calling thread. */
KIV_EXPORT void systhread_eliminatedenormals(void);

/* Per-thread counters of the calling thread. */
KIV_EXPORT void systhread_markasaudiothread_begin(void);
KIV_EXPORT void systhread_markasaudiothread_end(void);
KIV_EXPORT long systhread_isaudiothread(void);
KIV_EXPORT void systhread_inaudioperform_begin(void);
KIV_EXPORT void systhread_inaudioperform_end(void);
KIV_EXPORT long systhread_inaudioperform(void);

/* A full memory fence. */
void sysatomic_memorybarrier(void);

/* ---- mutexes and critical regions ---- */

/* Makes a mutex of the kind the flags select; the platform's result. */
KIV_EXPORT long systhread_mutex_new(t_systhread_mutex* mutex, long flags);
KIV_EXPORT long systhread_mutex_free(t_systhread_mutex mutex);
KIV_EXPORT long systhread_mutex_lock(t_systhread_mutex mutex);
KIV_EXPORT long systhread_mutex_unlock(t_systhread_mutex mutex);
KIV_EXPORT long systhread_mutex_trylock(t_systhread_mutex mutex);
/* Makes the mutex in `*slot` on first use (safe from any thread), then locks it. */
KIV_EXPORT long systhread_mutex_newlock(t_systhread_mutex* slot, long flags);

/* Makes a recursive region; nothing for a null out pointer. */
KIV_EXPORT void critical_new(t_critical* region);
KIV_EXPORT void critical_free(t_critical region);
KIV_EXPORT void critical_enter(t_critical region);
KIV_EXPORT void critical_exit(t_critical region);
/* 0 when entered, else the platform's busy code. */
KIV_EXPORT short critical_tryenter(t_critical region);

/* The process-wide region that a null region names. */
extern t_critical g_timer_critical;

/* An object of the class "mutex_object" wrapping one heap mutex (recursive with flag 2, error-checking
   with 1, else plain); null when it cannot be made. */
object* mutex_object_new(long flags);
/* Frees the object's mutex and the object; nothing for null. */
void mutex_object_free(object* x);

/* ---- conditions ---- */

KIV_EXPORT long systhread_cond_new(t_systhread_cond* cond, long flags);
KIV_EXPORT long systhread_cond_free(t_systhread_cond cond);
KIV_EXPORT long systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex);
/* Waits at most `seconds` from now; the platform's result (ETIMEDOUT on time-out). */
KIV_EXPORT long systhread_cond_timedwait(t_systhread_cond cond, t_systhread_mutex mutex, double seconds);
KIV_EXPORT long systhread_cond_signal(t_systhread_cond cond);
KIV_EXPORT long systhread_cond_broadcast(t_systhread_cond cond);

/* ---- read-write locks ---- */

/* Kind 0: platform lock; kind 1: light spinning lock; other kinds: -1. */
KIV_EXPORT long systhread_rwlock_new(t_systhread_rwlock* lock, long kind);
KIV_EXPORT long systhread_rwlock_free(t_systhread_rwlock lock);
KIV_EXPORT long systhread_rwlock_rdlock(t_systhread_rwlock lock);
KIV_EXPORT long systhread_rwlock_tryrdlock(t_systhread_rwlock lock);
KIV_EXPORT long systhread_rwlock_rdunlock(t_systhread_rwlock lock);
KIV_EXPORT long systhread_rwlock_wrlock(t_systhread_rwlock lock);
KIV_EXPORT long systhread_rwlock_trywrlock(t_systhread_rwlock lock);
KIV_EXPORT long systhread_rwlock_wrunlock(t_systhread_rwlock lock);
/* Light kind only (spin limit in ms, 0 = wait forever); -1 for the platform kind. */
KIV_EXPORT long systhread_rwlock_setspintime(t_systhread_rwlock lock, double spintime_ms);
KIV_EXPORT long systhread_rwlock_getspintime(t_systhread_rwlock lock, double* spintime_ms);

/* ---- thread keys ---- */

/* A destructor is refused (error and -1); so is a null out pointer. */
KIV_EXPORT long systhread_key_create(t_systhread_key* key, void (*destructor)(void*));
KIV_EXPORT long systhread_key_delete(t_systhread_key key);
KIV_EXPORT void* systhread_getspecific(t_systhread_key key);
KIV_EXPORT long systhread_setspecific(t_systhread_key key, const void* value);

/* ---- named semaphores ---- */

/* Creates a private (0600) semaphore, replacing a stale one of the caller's own;
   -1 when the name belongs to another user or on failure. */
KIV_EXPORT long syssem_create(t_syssem* sem, const char* name, long flags, long value);
KIV_EXPORT long syssem_open(t_syssem* sem, const char* name, long flags);
/* 0 for null, else 0 or -1 when the platform fails. */
KIV_EXPORT long syssem_close(t_syssem sem);
KIV_EXPORT long syssem_wait(t_syssem sem);
KIV_EXPORT long syssem_trywait(t_syssem sem);
KIV_EXPORT long syssem_post(t_syssem sem);

/* ---- named shared memory ---- */

/* size > 0 creates a private (0600) segment, replacing a stale one of the caller's own;
   size 0 maps an existing one at its current size. -1 on failure, with *shm null. */
KIV_EXPORT long sysshmem_alloc(t_sysshmem* shm, const char* name, long size, long flags);
KIV_EXPORT long sysshmem_open(t_sysshmem* shm, const char* name, long flags);
/* Unmaps, closes and frees; -1 for null or when unmapping or closing failed. */
KIV_EXPORT long sysshmem_close(t_sysshmem shm);
KIV_EXPORT unsigned long sysshmem_getsize(t_sysshmem shm);
KIV_EXPORT void* sysshmem_getptr(t_sysshmem shm);

/* ---- kernel-internal ---- */

/* Records the main thread, makes the per-thread keys and the lazy-creation lock.
   Idempotent; every call that needs them makes sure it has run. */
void systhread_init(void);
/* Makes the calling thread the main thread (the host thread that runs queue passes). */
void systhread_setmainthread(void);
/* Timer-thread mark of the calling thread (set by the scheduler). */
void systhread_settimermark(long on);
long systhread_hastimermark(void);
/* Installs the function run at the end of a kernel thread that carries the timer-thread
   mark; the outlet layer sets it to release its per-thread block and key. Null: none. */
void systhread_set_timerthread_exit_hook(void (*hook)(void));
/* Priority -30..30 to a platform priority in [min, max], and back. */
int systhread_priority_to_platform(long priority, int min, int max);
long systhread_priority_from_platform(int platform_priority, int min, int max);

KIV_END_C

#endif
