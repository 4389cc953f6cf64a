// The Mappings window: the mappings of a top-level patcher as a table, filtered by source type,
// shown floating or in the patcher window's sidebar.
#pragma once

#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The window and table box classes; the drawer's Mappings tab then opens the window. 0 or -1. */
KIV_EXPORT t_kiv_err parameter_map_window_initclass(void);
/* A new window for the top-level patcher of the patcher, attached to its map (made when
   missing) and filled; null without a patcher. */
KIV_EXPORT object* parameter_map_showmappings(object* patcher);
/* A window controller for the patcher: its window patcher and table box are built; null
   without a patcher. */
KIV_EXPORT object* parameter_map_window_new(object* patcher);
/* The window's view: made for a window of its own, or (inDrawer) for the sidebar. */
KIV_EXPORT object* parameter_map_window_makepatcherview(object* window, t_atom_long inDrawer);
/* Shows the rows of that source type; the tab follows. */
KIV_EXPORT void parameter_map_window_updatefilter(object* window, symbol* type);

KIV_END_C
