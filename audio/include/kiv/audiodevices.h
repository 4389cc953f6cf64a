/* The audio-device wrapper classes "jaw_typelist" and "jaudiowrapper" (nobox), through which the
   outside audio engine reaches the audio hardware, and the services they stand on. */
#ifndef KIV_AUDIODEVICES_H
#define KIV_AUDIODEVICES_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Registers both classes, sets up the shared device layer and installs its shutdown as a quit
   task. Called once at start-up. */
KIV_EXPORT void jaudiowrapper_initclass(void);

/* The real-time constraints of an audio worker thread for one buffer period, in nanoseconds:
   period P = size * 1000 / rate milliseconds (truncated), computation P / 2, constraint P. All 0
   for a rate that is not positive. */
typedef struct _audiothread_constraints {
    t_atom_ulong period;
    t_atom_ulong computation;
    t_atom_ulong constraint;
} t_audiothread_constraints;
KIV_EXPORT t_audiothread_constraints jaudiowrapper_threadconstraints(double samplerate, long vectorsize);

/* Gives the calling thread deadline scheduling with these constraints, else first-in-first-out
   real-time priority; 0, or -1 (logged) when the process may do neither. */
KIV_EXPORT t_kiv_err audiothread_setrealtime(const t_audiothread_constraints* c);

/* The microphone permission. There is no such permission here: it is always granted. */
/* Registers the internal class "avauthchecker" (no methods). */
KIV_EXPORT void avauthchecker_init(void);
KIV_EXPORT long avauthchecker_hasaudioauthorization(void);
KIV_EXPORT long avauthchecker_hasrequestedaudioauthorization(void);
/* Sends x "audiocaptureauth" 1 on the main thread. */
KIV_EXPORT void avauthchecker_requestaudioauthorization(void* x);
/* Shows the refusal through the installed notice (null: none), else logs it. */
KIV_EXPORT void avauthchecker_setrefusalnotice(void (*notice)(void));
KIV_EXPORT void avauthchecker_warnaudiocapturedenied(void);

KIV_END_C

#endif
