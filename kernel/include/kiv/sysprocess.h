/* Processes: launching programs (never through a shell), finding, testing and ending them,
   and watchers that call back when a process has ended. Process ids of 0 or less name no
   process. */
#ifndef KIV_SYSPROCESS_H
#define KIV_SYSPROCESS_H

#include "kiv/types.h"

KIV_BEGIN_C

/* The most words an argument string gives a launched program. */
enum { SYSPROCESS_MAX_ARGS = 62 };

/* Runs the executable of path with the words of the argument string (blanks split; double
   quotes and a backslash before a blank keep them). The child's id; 0 when path gives no
   executable; -1 when no process can be started. */
KIV_EXPORT t_atom_long sysprocess_launch(const char* path, const char* arguments);
/* The flags are not used. */
KIV_EXPORT t_atom_long sysprocess_launch_withflags(const char* path, const char* arguments, long flags);
/* The id of the first running process whose executable is that of path, or 0. */
KIV_EXPORT t_atom_long sysprocess_getid(const char* path);
KIV_EXPORT t_atom_long sysprocess_getcurrentid(void);
/* 1 when the process exists (an ended child is collected and counts as gone), else 0. */
KIV_EXPORT long sysprocess_isrunning(t_atom_long pid);
/* As sysprocess_isrunning; *status gets the raw wait status of a child collected now. */
KIV_EXPORT long sysprocess_isrunning_with_returnvalue(t_atom_long pid, int* status);
/* Sends the kill signal; 0 when the process was a child and has ended (collected here or by
   another waiter, such as a watcher), else -1. */
KIV_EXPORT long sysprocess_kill(t_atom_long pid);
/* Brings the process's application to the front; -1 when nothing can. */
KIV_EXPORT long sysprocess_activate(t_atom_long pid);
/* 1 when the program is the frontmost application. */
KIV_EXPORT long sysprocess_isfront(void);
/* *path gets a new kernel block with the executable's path (the caller frees it); 0, or
   -1 with *path null. */
KIV_EXPORT long sysprocess_getpath(t_atom_long pid, char** path);
/* Non-zero when the process runs 64-bit code. */
KIV_EXPORT long sysprocess_fitsarch(t_atom_long pid);

/* Watches the process on a thread of its own and calls callback(arg) there once when it has
   ended. Freed with object_free, which stops watching without calling back. */
KIV_EXPORT object* sysprocesswatcher_new(t_atom_long pid, void (*callback)(void*), void* arg);

/* Kernel-internal. */

/* *out (2,048 bytes) gets the executable of path: that of a bundle folder (1), else the
   path in its absolute system form (0); empty when there is none. */
long sysprocess_execpath(const char* path, char* out);
/* What the window system answers for sysprocess_activate and sysprocess_isfront; without
   them there is no application to bring forward (-1) and the program is not in front (0). */
void sysprocess_set_window_hooks(long (*activate)(t_atom_long pid), long (*isfront)(void));

KIV_END_C

#endif
