/* Watchpoints on patch cords: the kernel side the cords use (making, flagging, removing), what
   a watchpoint recorded, and the list of all watchpoints the Watchpoints window shows. */
#pragma once

#include "kiv/types.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* Flags of a watchpoint. */
enum { WIRETAP_WATCH = 1, WIRETAP_BREAK = 2, WIRETAP_PRINT = 4 };

/* Makes a watchpoint on the connection from the outlet to the inlet (the receiving object for
   its first inlet). A requested id from 1 to 1000 that is free is kept, else the lowest free id
   is taken (0 when all are used). The watchpoint monitors the connection with the flags and is
   registered in "nobox". Its attributes: "id", "flags" (setting it monitors the connection with
   the new flags), "lastmessage". Freeing the last watchpoint switches tracing off. */
KIV_EXPORT object* wiretap_new(void* outlet, object* source, object* destination, void* inlet, object* patcher,
                               object* cord, t_atom_long id, t_atom_long flags);
/* Stops monitoring the connection; the caller frees the watchpoint. */
KIV_EXPORT void wiretap_remove(object* wiretap);
/* 1 while the message debugger traces messages. */
KIV_EXPORT t_atom_long wiretap_tracing(void);

/* The number of watchpoints, and the one at the index in id order (null past the end). */
KIV_EXPORT t_atom_long wiretap_count(void);
KIV_EXPORT object* wiretap_nth(t_atom_long index);
/* Called on the main thread whenever a watchpoint is made or freed (null: none). */
KIV_EXPORT void wiretap_setlistchanged(void (*fn)(void));
/* Called whenever a watchpoint recorded a message or took new flags, on the thread that did it
   (null: none). */
KIV_EXPORT void wiretap_setchanged(void (*fn)(object* wiretap));

/* What a watchpoint knows and recorded. */
KIV_EXPORT symbol* wiretap_sourceclass(object* wiretap);
KIV_EXPORT object* wiretap_patcher(object* wiretap);
KIV_EXPORT object* wiretap_cord(object* wiretap);
KIV_EXPORT t_atom_long wiretap_messagecount(object* wiretap);
KIV_EXPORT void wiretap_resetcount(object* wiretap);
/* History recording (on at creation), the atoms held, and emptying it. */
KIV_EXPORT t_atom_long wiretap_historyrecording(object* wiretap);
KIV_EXPORT void wiretap_sethistoryrecording(object* wiretap, t_atom_long on);
KIV_EXPORT t_atom_long wiretap_historycount(object* wiretap);
KIV_EXPORT void wiretap_clearhistory(object* wiretap);
/* The history as text, oldest first; the up to three atoms before the newest, newest first, at
   most 256 characters ("" with one atom or none). Both freed with sysmem_freeptr. */
KIV_EXPORT char* wiretap_historytext(object* wiretap);
KIV_EXPORT char* wiretap_recenttext(object* wiretap);

/* The Watchpoints table's actions: none, watch, break, break/watch, print. */
KIV_EXPORT t_atom_long wiretap_action_index(t_atom_long flags);
KIV_EXPORT t_atom_long wiretap_action_flags(t_atom_long index);

KIV_END_C
