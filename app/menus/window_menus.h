/* The window side of the menus: the window they act on, the command states set before a menu
   opens, the Window menu's list of open windows and the choice of a window from it. Main
   thread only. */
#ifndef KIV_WINDOW_MENUS_H
#define KIV_WINDOW_MENUS_H

#include "kiv/object.h"
#include "kiv/types.h"
#include "menus/jmenu.h"

KIV_BEGIN_C

/* The application object's "activewindow" and "activenonfloatingwindow". */
object* interface_gettopwindow(void);
object* interface_gettopnonfloatingwindow(void);
/* No window in front: the "owner" and "window" commands off; with the edit-menu override on,
   "cut", "copy", "paste", "undo", "redo" and "selectall" on. */
void interface_setmenus_default(void);
/* The states before the platform menu (null: none) opens for the window (null: none). */
void interface_setmenus_forwindow(object* window, void* menu);
/* Fills the Window menu with the listed, visible windows sorted by title. */
void interface_listwindows(t_jmenuobj* menu, t_jcommand* cmd);
/* Brings the window of a chosen Window-menu item to the front (with Option held, onto the main
   screen first), then tells the patcher's menu bar the item's place. */
void interface_selectwindow_fromcmd(t_atom_long cmdid);
/* Only tells the menu bar. */
void interface_menubar_process(t_atom_long cmdid);
/* While set (a file panel is up), the menus enable only the edit commands. */
void interface_editmenuoverride_enable(long flag);

KIV_END_C

#endif
