/* Background tasks: slow work run by a pool of four kernel threads, with a completion run
   on the worker or on the main thread; message requests send a message to an object in the
   background and another on completion. */
#ifndef KIV_BACKGROUNDTASK_H
#define KIV_BACKGROUNDTASK_H

#include "kiv/types.h"

KIV_BEGIN_C

struct _backgroundtask_request;
/* A task or completion: called with (owner, argument, request). */
typedef void (*t_backgroundtask_fn)(void* owner, void* arg, struct _backgroundtask_request* request);

/* Request flags: run the completion on the main thread. */
enum { BACKGROUNDTASK_FLAG_MAINTHREAD = 1 };

/* Request states. */
enum { BACKGROUNDTASK_DONE = 0, BACKGROUNDTASK_QUEUED = 1, BACKGROUNDTASK_RUNNING = 2 };

/* A request, owned by the pool until it is finished. */
typedef struct _backgroundtask_request {
    t_atom_ulong flags;
    t_atom_long state;
    void* reserved;
    void* owner;
    void* arg;
    t_backgroundtask_fn task;
    t_backgroundtask_fn completion; /* or null */
} t_backgroundtask_request;

/* Queues the task (the first call makes the pool). 0, or -1 when it cannot be made or the
   pool has quit (*request then null). */
KIV_EXPORT t_kiv_err backgroundtask_execute(void* owner, void* arg, t_backgroundtask_fn task,
                                            t_backgroundtask_fn completion, t_backgroundtask_request** request,
                                            t_atom_ulong flags);
/* Queues the message (target, selector, atoms) with the message (completion target, ...)
   to send when it is done. A null selector takes a first symbol atom, else "list". The
   atoms are copied. */
KIV_EXPORT t_kiv_err backgroundtask_execute_method(object* target, symbol* s, t_atom_long ac, atom* av,
                                                   object* completion_target, symbol* completion_s,
                                                   t_atom_long completion_ac, atom* completion_av,
                                                   t_backgroundtask_request** request, t_atom_ulong flags);
/* A queued request is dropped unrun (0); a running one is waited for (1); 1 for any other. */
KIV_EXPORT long backgroundtask_cancel(t_backgroundtask_request* request);
/* Waits until the request is neither queued nor running: 0, or -1 when it was neither. */
KIV_EXPORT t_kiv_err backgroundtask_join(t_backgroundtask_request* request);
/* Cancels, or waits for, every request owned by the object or whose messages go to it. */
KIV_EXPORT void backgroundtask_purge_object(void* owner);
/* Waits for every request owned by the object or whose messages go to it. */
KIV_EXPORT void backgroundtask_join_object(void* owner);

/* At quit: stops and joins the threads; queued requests never run. */
void backgroundtask_terminate(void);

KIV_END_C

#endif
