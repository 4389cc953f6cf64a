/* Kernel start-up and shutdown, the target flags and the video-family bridge. */
#ifndef KIV_CORE_H
#define KIV_CORE_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Target flags (kiv_core_init ORs its argument in). */
enum {
    KIV_TARGET_EDITOR = 0x21,      /* either bit: the editing environment */
    KIV_TARGET_RUNTIME_APP = 0x2,  /* the runtime application */
    KIV_TARGET_RUNTIME = 0x4,      /* any runtime */
    KIV_TARGET_PLUGIN = 0x8        /* the plug-in edition */
};

/* Starts the kernel: target flags, logger, threads, symbol tables, then the timed steps in
   their fixed order. 0, or -1 when a step the kernel cannot run without failed: start-up
   stops there (the failure is logged) and the caller must not go on. A second call only
   adds the flags. */
t_kiv_err kiv_core_init(t_atom_ulong flags);
/* Stops the kernel: the timer thread, what start-up made, then logs "Kiv is quitting" and
   shuts the logger down. No kernel call may follow. */
void kiv_core_deinit(void);
/* The target flags. */
t_atom_ulong kiv_target_flags_get(void);

/* The symbol tables and the common symbols; -1 when they cannot be made. */
t_kiv_err mess_init(void);
/* The object layer: kernel classes and tables. Runs once (later calls return 0); -1 when a
   namespace table cannot be made. */
t_kiv_err obex_init(void);
/* The first half of shutdown, before kiv_core_deinit. */
void obex_shutdown(void);

/* Binds the video family's functions from the object bound to "vexlin"; 1 when all eleven
   are bound, else 0 (a later call tries again). */
long obex_zyt_init(void);

KIV_END_C

#endif
