/* The patcher animator: one main-thread clock per patcher that steps every running animation
   task. An animatee answers "animate" (animatee, data, done, progress). */
#ifndef KIV_JPATCHERANIMATOR_H
#define KIV_JPATCHERANIMATOR_H

#include "kiv/export.h"
#include "kiv/jpatcher.h"
#include "kiv/linklist.h"
#include "kiv/sched.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Milliseconds between two steps. */
#define JPATCHERANIMATOR_INTERVAL 33.

typedef void (*t_animate_fn)(object* animatee, void* data, t_atom_long done, double progress);

typedef struct _jpatcheranimator_task {
    double start;
    t_animate_fn callback;
    object* animatee;
    void* data;
    double duration;
} t_jpatcheranimator_task;

typedef struct _jpatcheranimator {
    object ob;
    object* patcher;
    t_clock* clock;
    t_linklist* tasks;
    double now;
} t_jpatcheranimator;

/* The patcher's animator, made and kept in its extra values on first use. */
KIV_EXPORT t_jpatcheranimator* jpatcheranimator_get(object* patcher);
KIV_EXPORT t_jpatcheranimator* jpatcheranimator_new(object* patcher);
/* Starts an animation of the animatee; the first task starts the clock and tells the views
   "jpatcheranimator_begin". The animatee is watched: freeing it drops its tasks. 0. */
KIV_EXPORT t_kiv_err jpatcheranimator_addtask(t_jpatcheranimator* x, object* animatee, void* data, double duration);
/* Drops every task of the animatee without calling it. */
KIV_EXPORT void jpatcheranimator_canceltasks(t_jpatcheranimator* x, object* animatee);
KIV_EXPORT void jpatcheranimator_free(t_jpatcheranimator* x);
/* One step of all tasks; with none left the views hear "jpatcheranimator_end". */
KIV_EXPORT void jpatcheranimator_tick(t_jpatcheranimator* x);
/* 0 keeps the task, -1 drops it. */
KIV_EXPORT t_atom_long jpatcheranimator_tick_task(t_jpatcheranimator_task* task, t_jpatcheranimator* x);
/* -1 when the task belongs to the animatee. */
KIV_EXPORT t_atom_long jpatcheranimator_prune_animatee(t_jpatcheranimator_task* task, object* animatee);

KIV_END_C

#endif
