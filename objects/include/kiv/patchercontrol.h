/* The patcher-control boxes: "thispatcher" sends messages to the patcher holding it, and
   "pcontrol" opens, closes and enables the subpatchers connected to its outlet and loads
   patchers by name. */
#ifndef KIV_PATCHERCONTROL_H
#define KIV_PATCHERCONTROL_H

#include "kiv/types.h"

KIV_BEGIN_C

void thispatcher_initclass(void);
void pcontrol_initclass(void);

/* The left / right outlet of the thispatcher whose message the patcher is receiving on the
   calling thread, or null: the patcher's window queries answer through the left one, its
   "path" through the right one. */
KIV_EXPORT void* thispatcher_getoutlet1(void);
KIV_EXPORT void* thispatcher_getoutlet2(void);

/* Loading patchers by name for pcontrol's "load", "loadunique" and "shroud": (name, arguments,
   show, unique) -> the patcher, or null. Help files for "help": (class name). Until a layer
   installs them, pcontrol posts that the service is not available. */
typedef struct _pcontrol_hooks {
    void* (*nameload)(symbol* name, short ac, atom* av, long show, long unique);
    void (*openhelp)(const char* classname);
} t_pcontrol_hooks;

/* Replaces the hooks (null: none); the previous table is returned. */
t_pcontrol_hooks pcontrol_sethooks(const t_pcontrol_hooks* hooks);

KIV_END_C

#endif
