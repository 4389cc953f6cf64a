// The Conflicts window of a device patcher: the entries of its collective that differ from the
// files of the same names on disk, with the version each should keep.
#pragma once

#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The classes "resolveconflicts" (nobox), "rcviewer" (box) and the patchers' message
   "resolveconflicts"; 0 or -1. */
KIV_EXPORT t_kiv_err resolveconflicts_initclass(void);
/* Every patcher answers "resolveconflicts" by showing its Conflicts window. */
KIV_EXPORT void resolveconflicts_install(void);
/* Shows the patcher's Conflicts window (made on first use, at the rectangle where it was last
   closed) and brings its rows up to date. */
KIV_EXPORT void resolveconflicts_show(object* patcher);
/* The window's controller, or null when the patcher has none open. */
KIV_EXPORT object* resolveconflicts_editor(object* patcher);

KIV_END_C
