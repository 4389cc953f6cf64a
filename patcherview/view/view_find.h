// The find bar's methods of the view.
#pragma once

#include "kiv/jfont.h"
#include "kiv/jpopupmenu.h"
#include "view/patcherview_internal.h"

namespace kiv::patcherview {

// The menu of subpatchers with matches, item n + 1 for result n, in the font it returns (the
// caller destroys both).
t_jpopupmenu* make_find_subpatcher_menu(t_patcherview* x, t_jfont** font);

// Opens the find bar of the view's window for the view (or its find master when locked).
void patcherview_find(t_patcherview* x);

void view_executefind(t_patcherview* x, const char* text);
void view_updatefind(t_patcherview* x);
void view_findnextclicked(t_patcherview* x);
void view_findprevclicked(t_patcherview* x);
void view_findselectallclicked(t_patcherview* x);
void view_findreturnkeypressed(t_patcherview* x);
void view_findresults1clicked(t_patcherview* x, double sx, double sy);
void view_findresults2clicked(t_patcherview* x, double sx, double sy);
void view_finddoneclicked(t_patcherview* x);
t_atom_long view_find_enableselectall(t_patcherview* x);
t_atom_long view_find_active(t_patcherview* x);
void view_getfindtext(t_patcherview* x, char** out);
void view_setfindtext(t_patcherview* x, const char* text);
void view_getfindflags(t_patcherview* x, unsigned long* out);
void view_setfindflags(t_patcherview* x, unsigned long flags);
void view_setfindresult1text(t_patcherview* x, const char* text);
void view_setfindresult2text(t_patcherview* x, const char* text);
void view_setfindenablement(t_patcherview* x, t_atom_long flag);

}  // namespace kiv::patcherview
