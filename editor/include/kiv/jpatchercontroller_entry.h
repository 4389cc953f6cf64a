/* The controller entry points the view layer calls most: connecting boxes, creating objects
   and applying prototypes. Main thread only. */
#ifndef KIV_JPATCHERCONTROLLER_ENTRY_H
#define KIV_JPATCHERCONTROLLER_ENTRY_H

#include "kiv/binbuf.h"
#include "kiv/jpatchercontroller_edits.h"

KIV_BEGIN_C

/* Connects outlet to inlet as one undoable step named by the key (null: "insertobject") in the
   "transactions" table. An existing cord does nothing; during undo or redo only the
   connection is made. 0. */
KIV_EXPORT t_kiv_err jpatchercontroller_connectobjects(t_jpatchercontroller* x, object* source, t_atom_long outlet,
                                                       object* destination, t_atom_long inlet, symbol* key);
/* While set, object creation leaves the patcher's new-object log open. */
KIV_EXPORT void jpatchercontroller_setkeepnewobjects(t_jpatchercontroller* x, t_atom_long flag);
/* "newobjects" with the flags and one box dictionary per atom. */
KIV_EXPORT t_kiv_err jpatchercontroller_newobjects(t_jpatchercontroller* x, t_atom_long flags, t_atom_long count,
                                                   atom* atoms);
/* Replaces the box by the named prototype of its class, as one step named
   "<applyprototype text> (<name>)". A prototype kept only as messages is built in a temporary
   patcher. Nothing happens when the prototype is unknown. */
KIV_EXPORT void jpatchercontroller_applyboxprototype(t_jpatchercontroller* x, object* box, symbol* name,
                                                     t_atom_long replace);

/* Where prototypes come from: a box dictionary, or else a message form, by class and name; each
   answers 0 and a new object the caller frees, or -1. Installed by the prototype library;
   replacing returns the previous source. */
typedef struct _prototype_source {
    t_kiv_err (*getdictionary)(symbol* classname, symbol* name, struct _dictionary** out);
    t_kiv_err (*getbinbuf)(symbol* classname, symbol* name, binbuf** out);
} t_prototype_source;
KIV_EXPORT t_prototype_source jpatchercontroller_setprototypesource(const t_prototype_source* source);
KIV_EXPORT t_prototype_source jpatchercontroller_getprototypesource(void);

KIV_END_C

#endif
