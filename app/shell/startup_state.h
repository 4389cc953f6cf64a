// Process-wide start-up state, written on the main thread.
#pragma once

#include "kiv/core.h"

KIV_BEGIN_C

// Safe mode: set by the key check before the kernel starts, or by "safemode" to kiv.
KIV_EXPORT extern char g_kiv_safemode;
// The program was launched by the host sequencer ("/sms" or "jqv_N" on the command line).
KIV_EXPORT extern char g_kiv_arvostartup;
// Every command-line argument joined with single blanks; null when there are none.
KIV_EXPORT extern char* g_kivapp_commandline;
// 1 only while the application's own "init" folder loads.
KIV_EXPORT extern char g_kiv_startupload_init;

KIV_EXPORT char kiv_getarvostartup(void);
// The plug option words: audio 1, MIDI 1, extra 0 once the early phase ran.
KIV_EXPORT void plug_getoptions(unsigned long* audio, unsigned long* midi, unsigned long* extra);
// Entry points of the plug-in edition's host glue; jqv_idle runs the deferred queue once.
KIV_EXPORT void jqv_init(void);
KIV_EXPORT void jqv_exit(void);
KIV_EXPORT void jqv_guiidle(void);
KIV_EXPORT void jqv_idle(void);

KIV_END_C
