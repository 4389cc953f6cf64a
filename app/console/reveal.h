// Revealing objects: the patcher that holds an object, a view of it opened or fronted with its
// tab selected, and the object's box tinged, selected or inspected there.
#pragma once

#include "console/postrow.h"
#include "kiv/atom.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* The patcher that holds a valid object ("#P", else its box's object's), or null. */
KIV_EXPORT object* object_patcher(object* x);
/* The view showing the object's patcher; with open, opened and brought forward. Null when the
   object has no patcher. The object must be alive. */
KIV_EXPORT object* object_reveal(void* x, t_atom_long open);
/* Reveals (opening) the first object's patcher and tinges the objects, at most 256. */
KIV_EXPORT void object_show(t_atom_long count, object** objects, atom* caption);
/* The same, only when a view of the first object's patcher exists. */
KIV_EXPORT void object_show_ifvisible(t_atom_long count, object** objects, atom* caption);
/* Reveals the first object's patcher, unlocks the view and selects the object's box. */
KIV_EXPORT void object_select(void* ignored, object** objects);
/* Reveals the first object's patcher and opens the inspector on the objects' boxes. */
KIV_EXPORT void object_inspect(t_atom_long count, object** objects);
/* Shows the view's window and selects its tab: 0, or -1 without a tab. */
KIV_EXPORT t_kiv_err patcherview_showtab(object* view);

KIV_END_C

namespace kiv::app {

// A console row's forms of show and select: nothing without a registered referent.
void postrow_reveal(Postrow* row);
void postrow_select(Postrow* row);
// Opens the console in the sidebar of the object's patcher window, filtered to the object.
void kivwindow_showoutput(object* x);

}  // namespace kiv::app
