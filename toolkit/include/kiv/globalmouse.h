/* Objects that follow the mouse over the whole screen. While at least one object is registered,
   one poller watches the main mouse position and the modifier keys and, whenever either changes,
   calls each registered object's "mousedrag" (a button held) or "mousemove" method with
   (object, null view, screen point, modifier flags), the last registered first. Main thread only.
   A registered object that is freed is unregistered with it. */
#ifndef KIV_GLOBALMOUSE_H
#define KIV_GLOBALMOUSE_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Registers the object (once) and polls at once; 0. */
KIV_EXPORT t_kiv_err globalmouse_addlistener(object* x);
/* Unregisters the object; the poller goes with the last one. Unknown objects are ignored. */
KIV_EXPORT void globalmouse_removelistener(object* x);

KIV_END_C

#ifdef __cplusplus
namespace kiv::toolkit {

// Whether the poller exists, and how many objects it holds.
bool globalmouse_exists();
int globalmouse_count();

}  // namespace kiv::toolkit
#endif

#endif
