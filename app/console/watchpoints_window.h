// The Watchpoints window: every watchpoint of the program in a table, from which each can be
// changed, reset, shown in its patcher, removed, or its history opened as text.
#pragma once

#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The classes "tapcontroller" (nobox) and "tapviewer" (box); publishes tapcontroller_show in
   the binding slot of "tapcontroller_show". 0 or -1. */
KIV_EXPORT t_kiv_err wiretap_initclass(void);
/* Shows the Watchpoints window (made on first show). */
KIV_EXPORT void tapcontroller_show(void);
/* Draws every row of the window again, when it is open (main thread). */
KIV_EXPORT void tapcontroller_redrawrows(void);
/* The window's table box, or null while there is no window. */
KIV_EXPORT object* tapcontroller_viewer(void);
/* Opens the watchpoint's history as text in a text window; null when it holds nothing. */
KIV_EXPORT object* wiretap_history_open(object* wiretap);

KIV_END_C
