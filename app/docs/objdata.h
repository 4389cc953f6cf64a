/* The object categories database: the object classes that the palette and the documentation
   lists know, read from "obj-qlookup.json" of the interfaces folders, sorted into categories
   with flags and badges, and the object-info record that stands for one listed row. Main thread
   only. */
#pragma once

#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* Entry flags. */
enum {
    OBJDATA_PALETTE = 1,  /* the categories come from the "palette" dictionary */
    OBJDATA_SOURCE = 2,   /* made by a filter from an extra source */
    OBJDATA_AUDIO = 8,    /* a category names "Zuk" or "Audio" */
    OBJDATA_VIDEO = 16    /* a category names "Vexlin" */
};
/* performfilter flag: ask the extra sources. */
enum { OBJDATA_FILTER_SOURCES = 2 };

/* (data, name, digest or null, entry flags, kind) -> non-zero accepts the object. */
typedef t_atom_long (*t_objdata_filter)(void* data, symbol* name, symbol* digest, t_atom_long flags, symbol* kind);

/* Loads the database once; 0, or -1 when the application's file is missing or unreadable. */
t_kiv_err objdata_init(void);
/* Sorts the entries of an object list into the tables and keeps the list (which it owns from
   then on); nothing but freeing it when a list is loaded already. */
void objdata_load(t_dictionary* objects);
/* Non-zero once a list is loaded. */
t_atom_long objdata_loaded(void);
/* Forgets everything loaded (the end of a run, and tests). */
void objdata_shutdown(void);
/* A new table from category name to a list of entry dictionaries in name order (the lists do not
   own the entries); null before a successful load. Free it with objdata_freefilterresult. */
t_hashtab* objdata_performfilter(t_objdata_filter filter, void* data, t_atom_long flags, t_atom_long count,
                                 object** sources);
void objdata_freefilterresult(t_hashtab* result);
/* 1 when the category holds the object, else 0. Also in the binding of
   "objdata_ismemberofcategory". */
t_atom_long objdata_ismemberofcategory(symbol* objectname, symbol* category);
/* The category's badge or null. Also in the binding of "objdata_getcategorybadge". */
symbol* objdata_getcategorybadge(symbol* category);
/* Adds a listed object to a category read from the files; anything else does nothing. */
void objdata_addobjecttocategory(symbol* objectname, symbol* category);
void objdata_setcategorybadge(symbol* category, symbol* badge);
/* The entry dictionary of the object (owned by the database), or null. */
t_dictionary* objdata_getentry(symbol* objectname);
/* The categories in display order ("Basic" first, then by bytes) as a new list of symbols. */
t_linklist* objdata_categorynames(t_hashtab* result);

/* The object-info record ("obc_objectinfo" in "nobox"). */
typedef struct _objectinfo {
    object ob;
    symbol* name;
    symbol* classnamespace;
    symbol* kind;
    symbol* digest;
    char marked;
    t_dictionary* description; /* not owned */
    symbol* displayname;
    symbol* link;
} t_objectinfo;

void objectinfo_initclass(void);
/* A new shared drag of the record alone, as its payload text (a buffer the next call
   overwrites). Freeing the record ends the drag. */
const char* objectinfo_drag_tostring(t_objectinfo* info);

KIV_END_C
