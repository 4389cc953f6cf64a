/* Drops onto patchers: the drag methods of the patcher class and the sound file reader that
   the audio layer lends them. */
#ifndef KIV_JPATCHER_DROP_H
#define KIV_JPATCHER_DROP_H

#include "kiv/class.h"
#include "kiv/jdrag.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

/* Adds to the patcher class "acceptsdrag", "couldacceptdrag", "dragenter", "dragmove",
   "dragexit", "dragdrop", "dragfail", "insertdrag", "isindrop" and one "drag_..." handler per
   drop action. */
KIV_EXPORT void jpatcher_register_drag(kivclass* c);

/* 1 and the drag while a drop runs in the patcher, else 0 (and *drag null). */
KIV_EXPORT t_atom_long jpatcher_isindrop(t_jpatcher* p, t_jdrag** drag);

/* The channel count of a sound file (a full path or a name the search path finds): 0, or an
   error when it cannot be read. */
typedef t_kiv_err (*jpatcher_soundchannels_fn)(const char* name, long* channels);
/* Installs the reader (null: no sound file is ever read). */
KIV_EXPORT void jpatcher_drop_set_soundchannels(jpatcher_soundchannels_fn fn);

KIV_END_C

#endif
