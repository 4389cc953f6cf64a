// The window object of a patcher view shown inside a host's device area: a child window laid
// over the host's window, or a view embedded into a native window of the host.
#pragma once

#include "kiv/kernel.h"

KIV_BEGIN_C

/* Defines the class "arvowind" in "nobox". Creation takes the patcher view (an object) and,
   optionally, a long: non-zero for the embedded form. */
void arvowind_initclass(void);

/* Calls fn(assoc, data, window) for every window object that has a patcher view, oldest first,
   until one answers non-zero. */
typedef long (*t_arvowind_iterfn)(void* assoc, void* data, void* window);
void arvowind_iterate(t_arvowind_iterfn fn, void* data);

KIV_END_C
