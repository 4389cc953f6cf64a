// The File Preferences window: a table of path slots, the global search path's or (with an
// owner, normally a project) the owner's.
#pragma once

#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The classes "filepreferences" (nobox; made with the slot owner or none) and "fpviewer"
   (box); 0 or -1. */
KIV_EXPORT t_kiv_err filepreferences_initclass(void);
/* Shows the controller's window (made when it has none) and brings its rows up to date. */
KIV_EXPORT void filepreferences_doshow(object* controller);
/* The global controller (no owner), made on first use; null when it cannot be made. */
KIV_EXPORT object* filepreferences_global(void);
/* Brings the rows of the global controller's window up to date when it is open. */
KIV_EXPORT void filepreferences_update(void);
/* The rows brought into line with the controller's slot count. */
KIV_EXPORT void filepreferences_updatepaths(object* controller);

KIV_END_C
