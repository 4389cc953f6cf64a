/* Object collections: per class namespace and box kind ("box|newobj"), lists of object names
   newest first, such as the "recent" objects (at most 20) and the "favorite" ones. They are
   kept in the simple preferences under "objectcollection" and read back at class set-up.
   Main thread only. */
#pragma once

#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/objectlist.h"
#include "kiv/qelem.h"

KIV_BEGIN_C

typedef struct _objectcollection {
    object ob;
    t_dictionary* lists; /* list name -> array of symbols, newest first */
    t_qelem* savetask;   /* runs objectcollection_save */
} t_objectcollection;

/* Registers "objectcollection" in "nobox", makes the table and restores the saved collections;
   installs the editor's recorders. */
void objectcollection_initclass(void);
/* Frees every collection and the table, and takes the recorders back (the end of a run). */
void objectcollection_shutdown(void);
t_objectcollection* objectcollection_new(symbol* classnamespace, symbol* kind);
/* The collection of the key "namespace|kind", made when missing. */
t_objectcollection* objectcollection_lookup(symbol* classnamespace, symbol* kind);
/* Puts the entry first in the list; 1 when the list changed, else 0. */
t_atom_long objectcollection_insert_limited(t_objectcollection* x, symbol* list, symbol* entry);
/* Records a new box's class in the list of (namespace, "newobj"); an object box with empty
   text records nothing. */
KIV_EXPORT void objectcollection_addobject(symbol* classnamespace, symbol* list, object* box);
KIV_EXPORT void objectcollection_addtext(symbol* classnamespace, symbol* kind, symbol* list, symbol* text);
/* Writes every collection's non-empty lists to the simple preferences. */
void objectcollection_save(void);
/* Makes the collections saved in the simple preferences. */
void objectcollection_restore(void);
/* Reveals the first object's patcher and highlights the listed objects. */
KIV_EXPORT void objectlist_show(t_objectlist* x);

KIV_END_C
