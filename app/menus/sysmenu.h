/* The platform menu layer the command menus mirror themselves into: by default the toolkit's
   menu records shown by the menu bar and popup menus. The whole layer can be replaced (tests
   record its calls). Entry numbers n start at 1. */
#ifndef KIV_SYSMENU_H
#define KIV_SYSMENU_H

#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _sysmenu_layer {
    void* (*newmenu)(short id, const char* title);
    void (*dispose)(void* menu);
    void (*setreference)(void* menu, long tag, void* ref);
    void (*appendseparator)(void* menu);
    void (*appendrawitem)(void* menu, const char* text);
    long (*itemcount)(void* menu);
    void (*deleteitem)(void* menu, short n);
    void (*assignsubmenu)(void* menu, short n, void* submenu);
    void (*cmdid_set)(void* menu, short n, long id);
    void (*setshortcut)(void* menu, long id, short n, short kind, long key, short modifiers, short fkey);
    void (*checkitem)(void* menu, short n, short state);
    short (*getcheck)(void* menu, short n, short* state);
    void (*setheader)(void* menu, short n, short header);
    void (*setitem)(void* menu, short n, short enabled);
    /* Copies at most size - 1 bytes; an empty text when there is no entry n. */
    void (*gettext)(void* menu, short n, char* text, long size);
    void (*settext)(void* menu, short n, const char* text);
    void (*update)(void);
    /* The chosen command id, 0 for none. */
    long (*popup)(void* menu, short a, short b, short mark);
    /* Appends the menu to the menu bar (position -1: nothing). */
    void (*insert)(void* menu, short position);
} t_sysmenu_layer;

/* Installs a layer (null: the toolkit's again); answers the one it replaces. */
KIV_EXPORT const t_sysmenu_layer* sysmenu_setlayer(const t_sysmenu_layer* layer);

KIV_EXPORT void sysmenu_init(void);
KIV_EXPORT void* sysmenu_new(short id, const char* title);
KIV_EXPORT void sysmenu_dispose(void* menu);
KIV_EXPORT void sysmenu_setreference(void* menu, long tag, void* ref);
KIV_EXPORT void sysmenu_appendseparator(void* menu);
KIV_EXPORT void sysmenu_appendrawitem(void* menu, const char* text);
/* Appends an item: a text of two or more characters whose second-to-last is "/" and whose first
   is no digit as it is; else a text of more than one character beginning with "-" gets a blank
   before it and an empty text becomes one blank (prepared in a copy: the text is not changed). */
KIV_EXPORT void sysmenu_appenditem(void* menu, const char* text);
KIV_EXPORT long sysmenu_itemcount(void* menu);
KIV_EXPORT void sysmenu_deleteitem(void* menu, short n);
KIV_EXPORT void sysmenu_deleteallitems(void* menu);
/* Copies the title, at most size - 1 bytes. */
KIV_EXPORT void sysmenu_gettitle(void* menu, char* title, long size);
/* 0 for menus made by sysmenu_new. */
KIV_EXPORT long sysmenu_getid(void* menu);
/* Do nothing. */
KIV_EXPORT void sysmenu_insertsubmenu(void* menu);
KIV_EXPORT void sysmenu_copyitems(void);
/* -1. */
KIV_EXPORT long sysmenu_gethelp(void);
KIV_EXPORT void sysmenu_assignsubmenu(void* menu, short n, void* submenu);
KIV_EXPORT void sysmenu_cmdid_set(void* menu, short n, long id);
/* Only kinds 1 (character) and 2 (function key) are installed. */
KIV_EXPORT void sysmenu_setshortcut(void* menu, long id, short n, short kind, long key, short modifiers,
                                    short fkey);
KIV_EXPORT void sysmenu_checkitem(void* menu, short n, short state);
KIV_EXPORT short sysmenu_getcheck(void* menu, short n, short* state);
KIV_EXPORT void sysmenu_setheader(void* menu, short n, short header);
KIV_EXPORT void sysmenu_setitem(void* menu, short n, short enabled);
KIV_EXPORT void sysmenu_gettext(void* menu, short n, char* text, long size);
KIV_EXPORT void sysmenu_settext(void* menu, short n, const char* text);
KIV_EXPORT void sysmenu_update(void);
KIV_EXPORT long sysmenu_cmdid_popup(void* menu, short a, short b, short mark);
/* The menu bar: a menu appended to it (position -1: nothing), the bar's model, and the model
   made the windows' bar. */
KIV_EXPORT void sysmenu_insert(void* menu, short position);
void* sysmenu_getbar(void);
void sysmenu_setbar(void* bar);
/* No bar in the windows. */
void sysmenu_clearbar(void);
void sysmenu_destroybar(void* bar);

KIV_END_C

#endif
