/* Parallel tasks: one job split over up to 64 workers run by threads of a worker pool. */
#ifndef KIV_SYSPARALLEL_H
#define KIV_SYSPARALLEL_H

#include "kiv/object.h"

KIV_BEGIN_C

#define SYSPARALLEL_MAX_WORKERS 64

/* Task priorities; bit 0x20 or 0x80 always gives the task a private pool. */
enum {
    SYSPARALLEL_PRIORITY_LOW = 0,
    SYSPARALLEL_PRIORITY_MEDIUM = 4,
    SYSPARALLEL_PRIORITY_HIGH = 8,
    SYSPARALLEL_PRIORITY_PRIVATE = 0x20,
    SYSPARALLEL_PRIORITY_PRIVATE_ALT = 0x80
};

/* No-signal flag bit: an execution runs only the calling thread's worker. */
#define SYSPARALLEL_NOSIGNAL 2

struct sysparallel_task;

typedef struct sysparallel_worker {
    struct object header;
    void* obex;
    void* data;
    method workerproc;
    struct sysparallel_task* task;
    t_atom_long id;
    double begintime;
    double endtime;
} t_sysparallel_worker;

typedef struct sysparallel_task {
    struct object header;
    void* obex;
    void* data;
    method workerproc;
    t_atom_long workercount;
    t_sysparallel_worker** workers;
    char priority;
    char benchmark;
    t_atom_long iteration;
    double begintime;
    double endtime;
    volatile t_atom_long cancel;
    void* pool; /* private pool, null until needed */
    t_atom_long workers_made;
    t_atom_long flags;
} t_sysparallel_task;

/* A task of `count` workers (0 or less: the logical processor count; at most 64); null for a null
   function or when memory runs out. */
KIV_EXPORT t_sysparallel_task* sysparallel_task_new(void* data, method workerproc, long count);
/* Workers in use := |count| (0: the logical processor count), at most the number made. 0. */
KIV_EXPORT t_kiv_err sysparallel_task_workercount(t_sysparallel_task* x, long count);
KIV_EXPORT void sysparallel_task_data(t_sysparallel_task* x, void* data);
KIV_EXPORT void sysparallel_task_workerproc(t_sysparallel_task* x, method workerproc);
/* Runs the workers in use, the last on the calling thread; 0 when done, -1 when the pool is busy.
   A task must not be executed from two threads at once. */
KIV_EXPORT t_kiv_err sysparallel_task_execute(t_sysparallel_task* x);
KIV_EXPORT t_kiv_err sysparallel_task_cancel(t_sysparallel_task* x);
KIV_EXPORT void sysparallel_task_free(t_sysparallel_task* x);
/* Posts the timings of the last benchmarked execution. */
KIV_EXPORT void sysparallel_task_benchprint(t_sysparallel_task* x);

/* A stand-alone worker; null for a null function or task. */
KIV_EXPORT t_sysparallel_worker* sysparallel_worker_new(void* data, method workerproc, t_sysparallel_task* task);
/* Runs the worker on the calling thread. 0. */
KIV_EXPORT t_kiv_err sysparallel_worker_execute(t_sysparallel_worker* x);
KIV_EXPORT void sysparallel_worker_free(t_sysparallel_worker* x);

/* Logical processors available to the process (its CPU affinity), at least 1. */
KIV_EXPORT long sysparallel_processorcount(void);
/* Physical processor cores, at least 1. */
KIV_EXPORT long sysparallel_physical_processorcount(void);

KIV_END_C

#endif
