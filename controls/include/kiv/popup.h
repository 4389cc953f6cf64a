/* Short texts flashed beside an object's box from any thread: a popper takes the text on the
   calling thread and shows it on the main thread in a bubble beside the box in the first view
   of the box's patcher. */
#ifndef KIV_POPUP_H
#define KIV_POPUP_H

#include "kiv/export.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* A new popper with nothing pending. Main thread. */
KIV_EXPORT void* popup_new(void);
/* Deletes the popper and the bubble it shows; null is ignored. Called on another thread, it
   shows nothing more and the main thread deletes both later. */
KIV_EXPORT void popup_free(void* popper);
/* Any thread: the text (UTF-8) is shown beside the object's box when the main thread next runs;
   texts given before then replace each other. Null popper: nothing. */
KIV_EXPORT void popup_show(void* popper, object* x, const char* text);

KIV_END_C

#endif
