/* Watchpoints on patch cords: the kernel side the cords use (making, flagging, removing) and
   the last message a watchpoint recorded. */
#pragma once

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Makes a watchpoint on the connection from the outlet to the inlet (the receiving object for
   its first inlet). A requested id from 1 to 1000 that is free is kept, else the lowest free id
   is taken (0 when all are used). The watchpoint monitors the connection with the flags and is
   registered in "nobox". Its attributes: "id", "flags" (setting it monitors the connection with
   the new flags), "lastmessage". */
KIV_EXPORT object* wiretap_new(void* outlet, object* source, object* destination, void* inlet, object* patcher,
                               object* cord, t_atom_long id, t_atom_long flags);
/* Stops monitoring the connection; the caller frees the watchpoint. */
KIV_EXPORT void wiretap_remove(object* wiretap);
/* 1 while the message debugger traces messages. */
KIV_EXPORT t_atom_long wiretap_tracing(void);

KIV_END_C
