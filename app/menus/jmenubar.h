/* The application's menu bar: built from the interface definition, shown in every window, its
   choices and shortcuts run through the command and menu model. Main thread only. */
#ifndef KIV_JMENUBAR_H
#define KIV_JMENUBAR_H

#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Appends the menus named by the list under listkey (with its variants) to the menu bar; a
   listkey beginning with "_" appends none. Names that are no menu are skipped. */
void jmenubar_fromdictionary(t_dictionary* d, symbol* listkey);
/* Runs a menu command for a window (null: none), then refreshes the bar's command states. */
t_kiv_err interface_process(t_atom_long id, object* window);
/* Shows the clue of the command with that id ("commands" clues, under its cluename or its
   message), or clears the clue window when it has none; nothing for an unknown id. */
void jmenu_showcmdclue(t_atom_long id);
/* Hands the bar's choices and shortcuts to interface_process with the front window. */
void jmenubar_installshell(void);
void jmenubar_removeshell(void);

KIV_END_C

#endif
