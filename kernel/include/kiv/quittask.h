/* Quit tasks: functions run once, newest first, when the program quits. */
#ifndef KIV_QUITTASK_H
#define KIV_QUITTASK_H

#include "kiv/types.h"

KIV_BEGIN_C

typedef void (*t_quittask_fn)(void* arg);

/* Puts a task at the head of the list; on allocation failure nothing is installed. */
KIV_EXPORT void quittask_install(t_quittask_fn fn, void* arg);
/* Removes the newest task with that function, whatever its argument. */
KIV_EXPORT void quittask_remove(t_quittask_fn fn);
/* Removes the newest task with that function and argument. */
KIV_EXPORT void quittask_remove2(t_quittask_fn fn, void* arg);
/* Runs every task, newest first (also tasks installed meanwhile), leaving the list empty. */
KIV_EXPORT void quittask_exec(void);

KIV_END_C

#endif
