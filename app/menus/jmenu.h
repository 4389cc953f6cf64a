/* Named commands and the menus built from them: the records, their construction from the
   interface definition, shortcuts, item numbering, enumeration, the update pass that keeps items
   in step with their receivers, and the dispatch of a chosen item. Main thread only. */
#ifndef KIV_JMENU_H
#define KIV_JMENU_H

#include "kiv/dictionary.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Shortcut kinds; modifier bits: 1 Shift, 2 Option, 4 Control (Command is implied). */
enum { JSHORTCUT_NONE = 0, JSHORTCUT_CHAR = 1, JSHORTCUT_FKEY = 2 };

typedef struct _jshortcut {
    t_atom_long key; /* character code, 16 for a function key, 9 for "del" */
    short kind;
    short fkey;
    short modifiers;
    short glyph; /* 23 for "del" */
} t_jshortcut;

/* Command flags. */
enum {
    JCOMMAND_TOGGLE = 1,
    JCOMMAND_NOOPTIONSDIRTY = 2,
    JCOMMAND_ENUMSUBMENU = 8,
    JCOMMAND_CHECKED = 16,
    JCOMMAND_HEADER = 512
};

typedef struct _jcommand {
    object ob;
    void* obex;
    symbol* message;
    symbol* label;
    symbol* target;
    symbol* invmsg;
    symbol* invlabel;
    symbol* enummsg;
    symbol* enumtarget;
    symbol* icon;
    symbol* downicon;
    symbol* downcaption;
    symbol* caption;
    symbol* extraarg;
    symbol* cluename;
    symbol* color;
    t_atom_long flags;
    t_jshortcut shortcut;
    t_atom_long checkstate;
    char navkey;
    t_atom_long id;
    t_linklist* menus;     /* menus holding an ordinary item of it, not owned */
    t_linklist* enummenus; /* menus it enumerates into; null without enummsg */
    object* pathwatcher;   /* list of its folder watchers, made on first use */
} t_jcommand;

enum { JMENUITEM_COMMAND = 1, JMENUITEM_SUBMENU = 2, JMENUITEM_SEPARATOR = 3 };

struct _jmenuobj;

typedef struct _jmenuitem {
    object ob;
    long kind;
    struct _jmenuobj* menu;
    struct _jmenuobj* submenu;
    t_jcommand* command;
    t_atom_long id;
    char enabled;
    t_jshortcut shortcut;
    short position; /* 1-based place in the platform menu */
    char textoverridden;
    char permanent;
    t_ptr_int value;
} t_jmenuitem;

/* Menu flag: never enumerated into, and its command items are not updated. */
enum { JMENU_NOUPDATE = 1 };

typedef struct _jmenuobj {
    object ob;
    symbol* id;
    symbol* label;
    symbol* enabler;
    symbol* icon;
    symbol* downicon;
    symbol* downcaption;
    symbol* caption;
    symbol* defaultcommand;
    char navkey;
    t_linklist* items; /* of t_jmenuitem, not owned (the shared separator is in many) */
    t_atom_long flags;
    void* platform;
} t_jmenuobj;

/* Set-up; jmenu_init runs once. jmenu_shutdown frees every table and record. */
KIV_EXPORT void jmenu_init(void);
KIV_EXPORT void jmenu_initclass(void);
KIV_EXPORT void jmenu_shutdown(void);

/* Commands. */
KIV_EXPORT t_jcommand* jcommand_fromdictionary(t_dictionary* d);
KIV_EXPORT t_jcommand* jcommand_new(symbol* message, symbol* label, symbol* target, symbol* enumtarget,
                                    symbol* enummsg, symbol* invmsg, symbol* invlabel, symbol* shortcut,
                                    t_atom_long flags, char navkey, symbol* icon, symbol* downicon,
                                    symbol* caption, symbol* downcaption, symbol* cluename, symbol* color,
                                    long attrcount, atom* attrs);
KIV_EXPORT t_jcommand* jcommand_lookup(symbol* name);
KIV_EXPORT t_jcommand* jcommand_fromid(t_atom_long id);
KIV_EXPORT t_jmenuitem* jmenuitem_fromid(t_atom_long id);
KIV_EXPORT t_jmenuobj* jmenu_lookup(symbol* id);
KIV_EXPORT void jmenu_command_setid(symbol* name, t_atom_long id);
KIV_EXPORT void jcommand_setshortcut(t_jcommand* command, const char* text);
KIV_EXPORT void jmenu_parseshortcut(const char* text, t_jshortcut* record);
/* The toolkit's standard id of cut, copy, paste, selectall, undo and redo; else 0. */
KIV_EXPORT t_atom_long jmenu_jucecommandid(symbol* message);
/* The id the next new item gets (the counter plus one); the counter then moves on. */
KIV_EXPORT t_atom_long jmenu_newid(void);

/* Menus. */
KIV_EXPORT t_jmenuobj* jmenu_fromdictionary(t_dictionary* d);
KIV_EXPORT t_jmenuobj* jmenu_new(symbol* id, symbol* label, symbol* enabler, symbol* icon, symbol* downicon,
                                 symbol* caption, symbol* downcaption, symbol* defaultcommand, char navkey,
                                 t_atom_long flags, long argc, atom* argv);
KIV_EXPORT void jmenu_free(t_jmenuobj* menu);
KIV_EXPORT void jmenu_addsymarray(t_jmenuobj* menu, long argc, atom* argv);
KIV_EXPORT t_jmenuitem* jmenu_add(t_jmenuobj* menu, t_jcommand* command);
KIV_EXPORT t_jmenuitem* jmenu_addsubmenu(t_jmenuobj* menu, t_jmenuobj* submenu, t_jcommand* enabler);
KIV_EXPORT void jmenu_addseparator(t_jmenuobj* menu);
KIV_EXPORT t_atom_long jmenu_addenum(t_jmenuobj* menu, t_jcommand* command, const char* text);
KIV_EXPORT t_atom_long jmenu_addenum2(t_jmenuobj* menu, t_jcommand* command, const char* text,
                                      t_jmenuitem** out);
KIV_EXPORT t_atom_long jmenu_addenum3(t_jmenuobj* menu, t_jcommand* command, const char* text,
                                      t_jmenuitem** out, long enabled);
KIV_EXPORT void jmenu_appenditem(t_jmenuobj* menu, t_jmenuitem* item, const char* text);
KIV_EXPORT void jmenu_enumerate(t_jmenuobj* menu, t_jcommand* command);
KIV_EXPORT void jmenu_clearenums(t_jmenuobj* menu, t_jcommand* command);
KIV_EXPORT void jmenu_clearcommands(t_jmenuobj* menu, t_jcommand* command);
KIV_EXPORT t_kiv_err jmenu_platform_getatomarray(t_dictionary* d, const char* key, object** out);
/* The shared separator item. */
KIV_EXPORT t_jmenuitem* jmenu_separatoritem(void);

/* The interface definition: commands, menus, the menu bar, command groups, then controls,
   toolbars and toolbar groups; 0. */
KIV_EXPORT t_kiv_err jmenu_interface_fromdictionary(t_dictionary* d);
/* Reads a JSON file whose root holds "interface", builds from it and keeps it: 0, or the
   read's error (nothing built nor kept when the root has no "interface"). */
KIV_EXPORT t_kiv_err jmenu_interface_fromjsonfile(const char* filename, short path);
/* The kept "interface" dictionary, or null before a successful read. */
KIV_EXPORT t_dictionary* jmenu_interface_getdictionary(void);
/* Frees the kept dictionary (jmenu_shutdown does). */
void jmenu_interface_forget(void);

/* Command groups: named lists of command names ("commandgroups" of the interface definition).
   A new group of an id replaces the old one; an unknown group contains nothing. */
KIV_EXPORT void jcommandgroup_new(symbol* id, long argc, atom* argv);
KIV_EXPORT t_atom_long jcommandgroup_contains(symbol* groupid, symbol* command);
KIV_EXPORT void jcommandgroup_fromdictionary(t_dictionary* d);
/* -1 when the file's information cannot be read; a 'TEXT' or 'JSON' file (a ".json" name
   counts as 'JSON') is read with jmenu_interface_fromjsonfile; 0 without reading any other. */
KIV_EXPORT t_kiv_err jmenu_interface_fromfile(const char* filename, short path);

/* A popup of the symbols ("-" a separator, "(" a disabled item): the chosen index or -1. */
KIV_EXPORT t_atom_long jmenu_proxy_popup(long count, symbol** symbols, object* owner, long x, long y);

/* Pops the menu up for the window (a and b: a position for the platform layer), the item of the
   command marked, and dispatches the chosen item to the window. */
KIV_EXPORT t_kiv_err jmenu_popup(t_jmenuobj* menu, object* targetwind, long a, long b, symbol* command);

/* State and update. */
KIV_EXPORT void jmenu_inhibitupdates(long flag);
KIV_EXPORT t_kiv_err jmenu_update(t_jmenuobj* menu, object* x);
KIV_EXPORT void jmenu_invalidate(t_jmenuobj* menu, object* x);
KIV_EXPORT void jmenu_command_invalidate(symbol* name, t_jmenuobj* menu, object* x);
KIV_EXPORT t_atom_long jcommand_getenable(t_jcommand* command, object* x);
KIV_EXPORT t_kiv_err jmenu_command_enable(symbol* name, long state);
KIV_EXPORT t_kiv_err jcommand_enable(t_jcommand* command, long state);
KIV_EXPORT void jmenuitem_enable(t_jmenuitem* item, long state);
KIV_EXPORT void jmenu_command_enableall_fortarget(symbol* target, long state);
KIV_EXPORT t_kiv_err jmenu_command_setstate(symbol* name, long state);
KIV_EXPORT t_kiv_err jmenu_command_getstate(symbol* name, long* state);
KIV_EXPORT void jmenuitem_getcheck(t_jmenuitem* item, short* state);
KIV_EXPORT t_kiv_err jmenu_command_settext(symbol* name, const char* text);
KIV_EXPORT t_kiv_err jmenu_command_invert(symbol* name, long flag);
KIV_EXPORT void jmenuitem_setshortcut(t_jmenuitem* item);
/* The item at a 1-based position: its check mark; its enabled state (-1: the stored one),
   shown disabled while a modal window is up. */
KIV_EXPORT void jmenu_checkitem(t_jmenuobj* menu, long position, long state);
KIV_EXPORT void jmenu_enableitem(t_jmenuobj* menu, long position, long state);

/* Dispatch. */
KIV_EXPORT t_kiv_err jmenu_process(t_atom_long id, object* targetwind);
KIV_EXPORT t_kiv_err jmenuitem_process(t_jcommand* command, t_jmenuitem* item, t_atom_long id, object* targetwind);
KIV_EXPORT t_kiv_err jmenu_processitem(t_jmenuobj* menu, t_atom_long id, object* targetwind);
KIV_EXPORT object* jmenu_gettargetwind(void);
KIV_EXPORT void jmenu_settargetwind(object* window);
KIV_EXPORT void jmenu_cleartargetwind(object* window);
/* The object update passes use while a popup menu is open; null when none. */
KIV_EXPORT void jmenu_setpopuptarget(object* x);

KIV_END_C

#endif
