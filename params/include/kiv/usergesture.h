/* User gestures: the span of one continuous user action on a thread (press, drag, release).
   Code that changes parameters during a gesture can ask to be called once when it ends. */
#ifndef KIV_USERGESTURE_H
#define KIV_USERGESTURE_H

#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _usergesture t_usergesture;
typedef void (*t_usergesture_fn)(void* data);

/* Opens a gesture with the id on the calling thread, replacing (without calling its
   subscribers) a gesture that was open there; the new record. */
KIV_EXPORT t_usergesture* usergesture_begin(t_atom_ulong id);
/* Ends the calling thread's gesture: calls each subscriber once, in the order they subscribed,
   then forgets them. Nothing when no gesture is open. */
KIV_EXPORT void usergesture_end(void);
/* 1 when the calling thread has an open gesture with that id. */
t_atom_long usergesture_isopen(t_atom_ulong id);
/* 1 when (callback, data) was added to the calling thread's open gesture; 0 without an open
   gesture or when the pair is already subscribed. */
KIV_EXPORT t_atom_long usergesture_add_arvo_undo_subscriber(t_usergesture_fn callback, void* data);

KIV_END_C

#endif
