/* The scheduler and its clocks: timed callbacks in milliseconds, the polls that run them,
   the time queries every object uses, the takeover record through which an audio engine
   drives the scheduler, and the delivery of received MIDI packets. */
#ifndef KIV_SCHED_H
#define KIV_SCHED_H

#include "kiv/types.h"
#include "kiv/object.h"
#include "kiv/systhread.h"

KIV_BEGIN_C

struct _scheduler;

/* A clock (class "clock", two-word header). Set while list_cell is non-null. */
typedef struct _clock {
    messlist* message_list;
    t_atom_ulong magic;
    struct _clock* next;
    /* Passed to the callback. */
    void* argument;
    /* Called as callback(argument). */
    method callback;
    /* Head cell of the list that holds the clock; null when not set. */
    struct _clock** list_cell;
    /* Requested time plus offset: the key the list is sorted by. */
    double due;
    /* Requested time: the scheduler's time while the callback runs on time. */
    double reported;
    struct _scheduler* scheduler;
    /* Freeing this object removes the clock from its list. */
    void* owner;
    /* Null, or a queue element that runs the callback on the main thread. */
    void* mainthread_element;
} t_clock;

/* A scheduler (class "scheduler" in "nobox"). */
typedef struct _scheduler {
    struct object header;
    /* The patcher the scheduler belongs to (attribute "owner", read-only). */
    void* owner;
    /* Clock list sorted by due time. */
    t_clock* first;
    double time;
    double audio_time;
    /* Timer reading taken when the latest poll or run began. */
    double timer_base;
    double last_estimate;
    /* Plain mutex guarding the clock list. */
    t_systhread_mutex list_mutex;
    /* Recursive region held for the length of a poll or run. */
    t_critical timer_critical;
    /* Attribute "chaintoglobal": clocks live in the global list and run in its poll. */
    t_atom_long chained;
    char run_by_pluginterface;
} t_scheduler;

/* The takeover record bound to "__takeover"; read and written by the audio engine. */
typedef struct _sched_takeover {
    void (*take_action)(void* unused);
    void (*set_takeover)(void* p);
    /* The audio engine's clock; also the time of clocks that have no scheduler. */
    double time;
    double sample_rate;
    char* overdrive;
    t_atom_long vector_size;
} t_sched_takeover;

/* Port status words handed to the MIDI input hooks. */
typedef struct _midi_status {
    t_atom_long kind;
    t_atom_long channel;
} t_midi_status;

/* The fields of a MIDI input port record that the scheduler writes or passes on. */
typedef struct _midiin_port {
    unsigned char* data;
    t_atom_long length;
    t_midi_status status;
    char in_sysex;
    t_atom_long channel_offset;
} t_midiin_port;

/* Raw input (phase 1 real-time byte, 2 before parsing, 3 system-exclusive data). */
typedef void (*t_midi_rawinput_fn)(long phase, t_scheduler* s, t_midi_status* status,
                                   t_midiin_port* port, unsigned char* data, long length);
typedef void (*t_midi_input_fn)(t_scheduler* s, t_midi_status* status, t_midiin_port* port,
                                unsigned char* data);
typedef void (*t_midi_mapping_fn)(t_midi_status* status, t_midiin_port* port, unsigned char* data);

/* ---- schedulers ---- */

/* Makes the class, the current-scheduler key and the global scheduler (chained, with
   g_timer_critical as its region). Repeated calls do nothing. */
KIV_EXPORT void scheduler_init(void);
/* A new unchained scheduler; the arguments are ignored. Null when it cannot be made. */
KIV_EXPORT t_scheduler* scheduler_new(void* a, void* b, void* c);
/* Makes it the calling thread's current scheduler; the previous one (global when none). */
KIV_EXPORT t_scheduler* scheduler_set(t_scheduler* s);
/* The calling thread's current scheduler, else the global one. */
KIV_EXPORT t_scheduler* scheduler_get(void);
KIV_EXPORT t_scheduler* scheduler_getglobal(void);
/* The object's "#S", else its patcher's (remembered on the object), else the global one. */
KIV_EXPORT t_scheduler* scheduler_fromobject(void* x);
/* Chains to (non-zero) or unchains from the global scheduler, moving the clocks. */
KIV_EXPORT void scheduler_chaintoglobal(t_scheduler* s, t_atom_long on);
/* Getter and setter of the attribute "chaintoglobal". */
KIV_EXPORT t_kiv_err scheduler_chaintoglobal_get(t_scheduler* s, void* attr, long* ac, atom** av);
KIV_EXPORT t_kiv_err scheduler_chaintoglobal_set(t_scheduler* s, void* attr, long ac, atom* av);
/* The region held by polls of the resolved scheduler (global when chained). */
KIV_EXPORT t_critical scheduler_get_timer_critical(t_scheduler* s);
KIV_EXPORT void scheduler_is_run_by_pluginterface(t_scheduler* s);
/* Null: sets the takeover time and the global time. */
KIV_EXPORT void scheduler_settime(t_scheduler* s, double time);
KIV_EXPORT void scheduler_setaudioschedulertime(t_scheduler* s, double time);
/* 1 and the offset of the scheduler time from the audio time when overdrive and takeover
   are on and the caller is the timer thread; else 0 and 0. */
KIV_EXPORT long scheduler_getaudiooffset(t_scheduler* s, double* offset);
/* Moves the scheduler's time and its clocks' times by delta. */
KIV_EXPORT void scheduler_shift(t_scheduler* s, double delta);
/* Runs the due clocks up to `until` (flag 1: no timer-thread mark; 2: no locks). */
KIV_EXPORT void scheduler_run(t_scheduler* s, double until);
KIV_EXPORT void scheduler_run_flags(t_scheduler* s, long flags, double until);
/* Takes the owner's clocks of this scheduler out of the list. */
KIV_EXPORT void scheduler_purgeclocks(t_scheduler* s, void* owner);
/* Installed by the delayed-call layer: called under the list mutex with the argument of
   every purged clock; frees it when it is a delayed call. */
void scheduler_set_purgefree_method(long (*fn)(void* argument));

/* ---- time queries ---- */

KIV_EXPORT void scheduler_gettime(t_scheduler* s, double* time);
/* The time without the audio rule; outside a poll it never goes back. */
KIV_EXPORT void scheduler_gettime_nocache(t_scheduler* s, double* time);
KIV_EXPORT void object_getftime(void* x, double* time);
KIV_EXPORT double gettime_forobject(void* x);
KIV_EXPORT void clock_getftime(double* time);
KIV_EXPORT double clock_returntime(void);
KIV_EXPORT void clock_getftime_nocache(double* time);
/* Whole milliseconds, truncated toward zero. */
KIV_EXPORT t_atom_long gettime(void);
KIV_EXPORT t_atom_long getschedtime(void);
/* Always 0. */
KIV_EXPORT t_atom_long getexttime(void);

/* ---- clocks ---- */

/* A clock on the argument's scheduler. */
KIV_EXPORT t_clock* clock_new(void* argument, method callback);
/* A clock on the given scheduler; an object argument becomes its owner. */
KIV_EXPORT t_clock* clock_new_withscheduler(void* argument, method callback, t_scheduler* s);
/* Sets the owner (no purge flag). */
KIV_EXPORT void clock_setowner(t_clock* c, void* owner);
KIV_EXPORT void clock_set(t_clock* c, t_atom_long time);
KIV_EXPORT void clock_fset(t_clock* c, double time);
KIV_EXPORT void clock_fset2(t_clock* c, double time, double offset);
/* A delay below 1 counts as 0. */
KIV_EXPORT void clock_delay(t_clock* c, t_atom_long delay);
KIV_EXPORT void clock_fdelay(t_clock* c, double delay);
KIV_EXPORT void clock_fdelay2(t_clock* c, double delay, double offset);
KIV_EXPORT void clock_unset(t_clock* c);
/* Reads without any lock. */
KIV_EXPORT long clock_isset_nolock(t_clock* c);
/* Free method (freeobject): unsets the clock and frees its main-thread element without
   waiting. Once it returns no run of the clock starts, but a run that had already started on
   another thread (the poll's, or the main queue's) may still be finishing; the callback's
   argument must outlive it. A clock may free itself from its own callback. */
KIV_EXPORT void clock_dofree(t_clock* c);
/* Main-thread run of a clock: callback(argument) with the clock's argument as the event's
   object. */
KIV_EXPORT void clock_doexecute(t_clock* c);

/* ---- polls and settings ---- */

/* One poll of the global scheduler at the timer's latest reading. */
KIV_EXPORT void sched_poll(long flag);
/* One poll at *t; 0. */
KIV_EXPORT long sched_takepoll(long flag, double* t);
/* Stores the old value and sets the new one unless it is -1; returns the old. */
KIV_EXPORT long sched_setpollthrottle(long value, long* old);
KIV_EXPORT double sched_setslop(double value, double* old);
KIV_EXPORT long sched_isinpoll(void);
/* Whether the caller carries the timer-thread mark. */
KIV_EXPORT long isr(void);
KIV_EXPORT long systhread_istimerthread(void);
KIV_EXPORT void sched_set_triggerschedpollmethod(void (*trigger)(void));
KIV_EXPORT void sched_triggerschedpoll(void);
KIV_EXPORT void sched_set_schedshouldstopmethod(long (*should_stop)(void));
/* The stop-check hook's answer; 0 when none is installed. */
long sched_shouldstop(void);
KIV_EXPORT void sched_set_midiin_sendinput_method(t_midi_rawinput_fn fn);
KIV_EXPORT void sched_set_stdin_sendinput_method(t_midi_input_fn fn);
KIV_EXPORT void sched_set_stdin_handlemapping_method(t_midi_mapping_fn fn);
/* MIDI delivery with mapping off (bound to "sched_midipacket_scheduler"). */
KIV_EXPORT void sched_midipacket_scheduler(t_midiin_port* port, unsigned char* data, long length,
                                           t_scheduler* s, double time);
KIV_EXPORT void sched_midipacket_scheduler_impl(t_midiin_port* port, unsigned char* data,
                                                long length, t_scheduler* s, long mapping,
                                                double time);
KIV_EXPORT void sched_stop(void);
KIV_EXPORT void sched_restart(void);
KIV_EXPORT void sched_close(void);
/* The "takedump" message: the global time and the global clock list, unlocked. */
KIV_EXPORT void sched_takedump(void);
KIV_EXPORT void sched_printthreads(void);

/* ---- takeover ---- */

KIV_EXPORT void sched_set_takeover(void* p);
/* Called with the previous and the new overdrive setting. */
KIV_EXPORT void sched_preempt(long was, long now);
KIV_EXPORT void systimer_takeaction(void* unused);
KIV_EXPORT void systimer_notifystartiovector(void);

/* ---- start-up steps ---- */

/* Publishes "__takeover", "sched_midipacket_scheduler" and the clock owner setter. */
void sched_init(void);
/* Starts the timer thread. */
void sched_start(void);

/* ---- kernel-internal state ---- */

extern t_scheduler* g_global_scheduler;
extern t_sched_takeover g_sched_over;
/* Overdrive: the timer thread polls the scheduler itself. */
extern char g_kiv_preempt;
extern char g_sched_takeover;

KIV_END_C

#endif
