#pragma once
// The menu from which a user picks a named style for an object (local, library and factory
// styles, the current one ticked), the merge of a picked library style into a patcher, and the
// loading of the factory and library style folders at start-up.

#include "kiv/jpopupmenu.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Item ids, added to the caller's base. */
enum { STYLEMENU_NONE = 1, STYLEMENU_LOCAL = 2000, STYLEMENU_LIBRARY = 4000, STYLEMENU_FACTORY = 6000 };

/* The menu for the context (a patcher, a box or a style) with the current style ticked; null
   without context. tickedposition is the row of the ticked item counted from 0 (-1: none),
   tickedsection its section (0: none). */
t_jpopupmenu* style_getmenu(void* context, symbol* current, long base, long* tickedposition, long* tickedsection);
/* The name, or "name (based on parent)" for a style with a parent, in a buffer that stays valid
   until the next call. */
void style_menutitle(void* context, symbol* name, const char** title);
/* The style an answer of the menu names: null when cancelled (id < 0), the empty symbol for
   "No Style"; a library style is merged into the context first. */
void style_handlemenu(void* context, long id, symbol** style);
/* Makes the library style available in the context's patcher; name becomes the name it has
   there ("name-N" when a different local style holds the name). */
void style_merge(void* context, symbol** name);
/* Loads the application's factory styles and the user's library styles. */
void style_restorelibrary(void);
/* Loads the ".kivstyle" files of the folder and its subfolders; a subfolder named "greenroom"
   of a factory folder fills the greenroom table. Symbolic links to folders are not followed. */
void style_loadstylesfromfolder(short path, long factory, long greenroom);
/* Installed as the registration hook of the class "style". */
void boxstyle_register_editor(void);

KIV_END_C
