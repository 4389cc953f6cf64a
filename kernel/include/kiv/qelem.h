/* Main-thread queues: queue elements (qelems) on the main and idle queues, system queue
   elements (sysqelems), and deferred calls of object methods on the main thread. The
   kernel never runs a queue by itself: it calls an installed trigger, and the host calls
   the pass functions on its main thread. */
#ifndef KIV_QELEM_H
#define KIV_QELEM_H

#include "kiv/types.h"

KIV_BEGIN_C

/* A queue element: a callback with one argument, queued at most once at a time. */
typedef struct _qelem t_qelem;
typedef void (*t_qelem_fn)(void* arg);

/* A system queue element (class "sysqelem"); its callback gets the argument and the element. */
typedef struct _sysqelem t_sysqelem;
typedef void (*t_sysqelem_fn)(void* arg, t_sysqelem* element);

/* A trigger asks the host to run a pass of a queue on the main thread soon. */
typedef void (*t_queue_trigger)(void);

/* Incremented by every pass of the main, idle or system queue; 1 at start. */
extern t_atom_long g_kiv_serialno;

/* ---- qelems ---- */

/* A new element, not set, no owner. The first call binds qelem_setowner to "qelem_setowner". */
KIV_EXPORT t_qelem* qelem_new(void* arg, t_qelem_fn fn);
/* Appends to the main queue unless already set; triggers when the queue was empty. */
KIV_EXPORT void qelem_set(t_qelem* q);
/* Moves or puts the element at the head of the main queue; triggers when it was empty. */
KIV_EXPORT void qelem_front(t_qelem* q);
/* Takes the element out of its queue when set. */
KIV_EXPORT void qelem_unset(t_qelem* q);
/* Takes the element out of its queue, then frees it and its statistics. */
KIV_EXPORT void qelem_free(t_qelem* q);
/* Records the owner; freeing a (live) owner purges the element from the queues. */
KIV_EXPORT void qelem_setowner(t_qelem* q, void* owner);
/* Idle-queue forms: with target flag 0x10 they act on the idle queue without a trigger;
   otherwise they are qelem_set, qelem_front, qelem_unset and qelem_free. */
KIV_EXPORT void qelem_idleset(t_qelem* q);
KIV_EXPORT void qelem_idlefront(t_qelem* q);
KIV_EXPORT void qelem_idleunset(t_qelem* q);
KIV_EXPORT void qelem_idlefree(t_qelem* q);

/* One pass of the main queue (main thread). */
KIV_EXPORT void sched_dequeue(void);
/* One pass of the idle queue; 1 when the host should run it again soon, else 0. */
KIV_EXPORT long sched_idledequeue(void);
/* Elements per pass: stores the old value, sets the new one unless it is -1, returns the old. */
KIV_EXPORT long sched_setqueuethrottle(long newval, long* oldval);
/* Sets the disable flag; returns the previous value. */
KIV_EXPORT long sched_disablequeue(long flag);
/* Non-zero on the main thread while a pass runs. */
KIV_EXPORT long sched_isinqueue(void);
KIV_EXPORT void sched_set_triggerscheddequeuemethod(t_queue_trigger fn);
/* Posts "%ld: %lx" for each element of the main queue (no lock). */
KIV_EXPORT void sched_printqueue(void);

struct _clock;
/* Non-zero: the clock's callback runs on the main thread, through a queue element set
   when the clock comes due; zero: it runs in the poll again, and a main-thread run not yet
   started is dropped (one already started may still be finishing; this does not wait). */
KIV_EXPORT void clock_set_mainthread(struct _clock* c, long flag);

/* ---- the system queue ---- */

/* Makes the "sysqelem" class, the queue list and its lock (kernel start; idempotent). */
void sysqelem_initclass(void);
/* A new element, not set; the user words are kept with it. */
KIV_EXPORT t_sysqelem* sysqelem_new(void* arg, t_sysqelem_fn fn, void* user1, void* user2);
/* Appends to the system queue unless set; triggers when the queue was empty. */
KIV_EXPORT void sysqelem_set(t_sysqelem* q);
/* 1 when the element was queued and is now taken out, else 0. */
KIV_EXPORT long sysqelem_unset(t_sysqelem* q);
/* One pass of the system queue (main thread). */
KIV_EXPORT void sysqelem_dequeue(void);
/* As sched_setqueuethrottle for the system queue. */
KIV_EXPORT void sysqelem_setthrottle(long newval, long* oldval);
KIV_EXPORT void sysqelem_set_triggersysqelemdequeuemethod(t_queue_trigger fn);

/* ---- deferred calls: fn(target, selector, argc, argv) on the main thread ---- */

/* Interns "idlepriority" (kernel start). */
void defer_init(void);
/* On the main thread calls at once and returns null; elsewhere as defer_low. */
KIV_EXPORT void* defer(void* target, method fn, symbol* s, short argc, atom* argv);
KIV_EXPORT void* defer_medium(void* target, method fn, symbol* s, short argc, atom* argv);
/* Always queues a copy of the arguments at the tail of the main queue; returns the call. */
KIV_EXPORT void* defer_low(void* target, method fn, symbol* s, short argc, atom* argv);
/* As defer_low at the head of the main queue, or of the idle queue for "idlepriority". */
KIV_EXPORT void* defer_front(void* target, method fn, symbol* s, short argc, atom* argv);
/* As defer_low on the system queue. */
KIV_EXPORT void* defer_sys_low(void* target, method fn, symbol* s, short argc, atom* argv);

KIV_END_C

#endif
