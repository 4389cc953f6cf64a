/* The menu object "_jm": the application's menus and their items (one record kind for both),
   shown through one menu-bar model in every top-level window's menu bar, or as a popup menu.
   Item positions are 1-based; a position without an item finds nothing. Main thread only. */
#ifndef KIV_JM_H
#define KIV_JM_H

#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _jm {
    object ob;
    t_linklist* items;    /* of t_jm, owned */
    symbol* text;         /* title of a menu, text of an item */
    char separator;
    char enabled;
    char checked;
    char header;
    t_atom_long id;      /* command id; 0: none */
    struct _jm* submenu;  /* not owned; forgotten when it is freed */
    object* reference;    /* the client's own object */
} t_jm;

/* The most menus the bar holds; a further jm_insertmenu adds nothing. */
enum { JM_MAXBARMENUS = 100 };

KIV_EXPORT void jm_initclass(void);
/* A new menu titled `title` (null: empty); the id is not stored. */
KIV_EXPORT t_jm* jm_new(t_atom_long id, const char* title);
KIV_EXPORT void jm_delete(t_jm* menu);
KIV_EXPORT t_atom_long jm_appenditem(t_jm* menu, const char* text);
KIV_EXPORT t_atom_long jm_appendseparator(t_jm* menu);
KIV_EXPORT t_atom_long jm_itemcount(t_jm* menu);
KIV_EXPORT void jm_deleteallitems(t_jm* menu);
/* The list index the item had, or -1 without an item there. */
KIV_EXPORT t_atom_long jm_deleteitem(t_jm* menu, t_atom_long position);
KIV_EXPORT t_jm* jm_setitem(t_jm* menu, t_atom_long position, t_atom_long enabled);
KIV_EXPORT t_jm* jm_checkitem(t_jm* menu, t_atom_long position, t_atom_long checked);
KIV_EXPORT void jm_setheader(t_jm* menu, t_atom_long position, t_atom_long header);
/* Writes (when out is given) and returns the item's check byte; 0 without an item. */
KIV_EXPORT short jm_getcheck(t_jm* menu, t_atom_long position, short* out);
KIV_EXPORT symbol* jm_settext(t_jm* menu, t_atom_long position, const char* text);
/* Copies the item's text, cut to size - 1 bytes and terminated; null (nothing copied) without
   an item, a buffer or room. */
KIV_EXPORT char* jm_gettext(t_jm* menu, t_atom_long position, char* buffer, t_atom_long size);
/* The menu's own text, as jm_gettext copies. */
KIV_EXPORT void jm_gettitle(t_jm* menu, char* buffer, t_atom_long size);
KIV_EXPORT t_jm* jm_setcmdid(t_jm* menu, t_atom_long position, t_atom_long id);
KIV_EXPORT t_atom_long jm_getid(t_jm* record);
/* Shows `submenu` under the item; 0 without an item. */
KIV_EXPORT t_atom_long jm_assignsubmenu(t_jm* menu, t_atom_long position, t_jm* submenu);
KIV_EXPORT void jm_setreference(t_jm* menu, object* reference);
KIV_EXPORT object* jm_getreference(t_jm* menu);

/* The menu bar. The model is the toolkit's menu-bar model (opaque here). */
typedef void t_jm_bar;
/* Adds the menu to the bar (a menu titled "<apple>" becomes the application menu); -1 adds
   nothing. Returns 0, or -1 when nothing was added. */
KIV_EXPORT t_atom_long jm_insertmenu(t_jm* menu, t_atom_long position);
/* Installs the model in every top-level window's menu bar; null clears the bars. */
KIV_EXPORT void jm_setbar(t_jm_bar* model);
KIV_EXPORT t_jm_bar* jm_getbar(void);
KIV_EXPORT void jm_destroybar(t_jm_bar* model);
KIV_EXPORT void jm_shutdown(void);
/* Asks for the bar's menus to be rebuilt; nothing while a bar menu is being updated. */
KIV_EXPORT void jm_update(void);
/* Shows the menu at the mouse and answers the chosen item's id, 0 when none. */
KIV_EXPORT t_atom_long jm_popup(t_jm* menu, void* window, t_atom_long x, t_atom_long y);
/* Kind 1: Command (Ctrl) plus key; kind 2: function key `fkey`. Modifier bits: 1 Shift,
   2 Option, 4 Control. The first definition for a command id stays. */
KIV_EXPORT void jm_setshortcut(t_jm* menu, t_atom_long id, t_atom_long kind, t_atom_long key,
                               t_atom_long modifiers, t_atom_long fkey);
KIV_EXPORT void jm_copyitems(void);
KIV_EXPORT t_atom_long jm_gethelp(void);

/* Set while the application object updates a bar menu. */
extern char s_jm_updating;

/* What the application shell does with the menu bar's events. Empty members do nothing. */
typedef struct _jm_shell {
    /* Runs the chosen command for the front window's owner (null when none). */
    void (*process)(t_atom_long id, object* front);
    void (*showcmdclue)(t_atom_long id);
    void (*clearclue)(void);
    void (*inhibitupdates)(long on);
} t_jm_shell;
KIV_EXPORT void jm_setshell(const t_jm_shell* shell);

KIV_END_C

#endif
