/* Typed calls of the patcher view's methods that answer through a pointer: the view writes its
   answer into the word the caller passes, so a caller that reads the call's result instead
   reads whatever the register held. Each answer is null when the object is null or does not
   answer. */
#ifndef KIV_VIEWANSWERS_H
#define KIV_VIEWANSWERS_H

#include "kiv/types.h"

KIV_BEGIN_C

/* "getwind": the window object showing the view (its holder's window, else the view). */
KIV_EXPORT object* patcherview_get_window(object* view);
/* "getholder": the object holding the view (a window, or the box of a contained view). */
KIV_EXPORT object* patcherview_get_holder(object* view);
/* "rootpatcherview": the outermost view of the view's window. */
KIV_EXPORT object* patcherview_get_rootview(object* view);
/* "currenttabpatcherview": the view of the tab shown in the view's window. */
KIV_EXPORT object* patcherview_get_currenttab(object* view);
/* "updatecommand": the command's enabled state as the view (or its owner) answers it; *handled
   (when not null) gets 1 when the command was handled. */
KIV_EXPORT t_atom_long patcherview_update_command(object* view, symbol* command, t_atom_long* handled);

KIV_END_C

#endif
