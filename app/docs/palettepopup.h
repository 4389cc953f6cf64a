/* The palette popup ("palettepopup" in "box"): a window of object icons by category, and the
   empty box class "webtest". Main thread only. */
#pragma once

#include "kiv/dictionary.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* At most this many categories are read; later ones are ignored. */
enum { PALETTEPOPUP_MAXCATEGORIES = 6 };

void palettepopup_initclass(void);
/* Hands the popup the view that inserts clicked objects and its category dictionary (not
   owned; kept until it is replaced). Either may be null. */
void palettepopup_setowner(object* popup, object* ownerview, t_dictionary* categories);

KIV_END_C

#ifdef __cplusplus
#include <string>

namespace kiv::app::docs {
// The hover caption of an object name: the name, and its insert-object shortcut between thin
// spaces in parentheses when the key commands hold one.
std::string palettepopup_caption(const char* name);
// The popup's window patcher, or null before it is made.
object* palettepopup_window(object* popup);
}  // namespace kiv::app::docs
#endif
