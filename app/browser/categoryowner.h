/* Category owners of the file browser: one internal class ("nobox") per browser category, made
   on the first lookup of a (category, class namespace) pair and kept for the run. Each answers
   "createpreviewcomponent", "makedetails", "filtertab", "ouc_dictionary", "basequery",
   "baseresult", "finalize", "query" and "filter" with C arguments. Texts an owner hands out sit
   in buffers of its class that the next call overwrites: receivers copy what they keep.
   Main thread only. */
#pragma once

#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/linklist.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* The attributes every owner begins with, after the object header. */
typedef struct _categoryowner {
    object ob;
    t_atom_long rowheight;
    t_atom_long detailsheight;
    symbol* label;
    symbol* description;
    symbol* omnistring;
    symbol* prefix;
    symbol* kind;
    char multiselect;
} t_categoryowner;

/* An owner constructor: category key, class namespace. */
typedef void* (*t_categoryowner_creator)(symbol* category, symbol* name_space);

/* The record of a collection-membership walk. */
typedef struct _membertest {
    t_linklist* target; /* collection names, not owned */
    symbol* filename;
} t_membertest;

/* Registers every owner class, in the browser's order (a start-up step). */
void browsercategories_initclass(void);
/* The owner of the pair through *owner (made on first lookup), or null for an unknown key; 0,
   or -1 when no owner is had. */
t_kiv_err categoryowner_lookup(symbol* category, symbol* name_space, object** owner);
/* Builds the collection testers once (again after categoryowner_resetcollections). */
void categoryowner_setupcollections(void);
/* Frees the collection testers; the next lookup or set-up builds them again. */
void categoryowner_resetcollections(void);
/* The test dictionary of a collection (file name -> long 1), or null. */
t_dictionary* categoryowner_collectiontester(symbol* collection);
/* Appends the collection of the entry to the record's target when it holds the file; 0. */
t_atom_long categoryowner_membertest_cb(t_hashtab_entry* e, t_membertest* membertest);
/* Appends the names of the collections holding the file to the list, each once. */
void categoryowner_membership(t_linklist* target, symbol* filename);
/* For linklist_sort: 1 when a's name sorts before or equal to b's (strcmp), else 0. */
t_atom_long categoryowner_symsort(void* a, void* b);
/* Appends "description" (at most 510 characters) from text of the form "... ## text ## ...". */
void categoryowner_append_description(const char* text, t_dictionary* d);

/* Shared pieces of the owner classes. */

/* Registers an owner class in "nobox" and its constructor under the category key; 0, or -1
   (the class is then freed). */
t_kiv_err categoryowner_register(kivclass* c, const char* category, t_categoryowner_creator creator);
/* Flags of categoryowner_addattributes: attributes a class leaves out. */
enum { CATEGORYOWNER_NO_DETAILSHEIGHT = 1, CATEGORYOWNER_NO_PREFIX = 2 };
void categoryowner_addattributes(kivclass* c, long flags);
/* Sets the attributes from the values of the owners' table. */
void categoryowner_setattributes(t_categoryowner* x, const char* label, const char* description,
                                 const char* omnistring, const char* prefix, const char* kind, long rowheight,
                                 long detailsheight, char multiselect);
/* The search clause on the column for a search text (empty for the empty symbol or null): the
   text's "_" and "%" bracketed, its single quotes doubled; with shortdot, a text shorter than
   3 characters after escaping matches names beginning with it or having it after a dot. */
void categoryowner_searchclause(symbol* search, const char* column, long shortdot, char* out, size_t size);
/* The owners' in-memory name filter: every name for an empty search; else names beginning with
   it, and, for a search longer than 2 characters, names containing it. */
long categoryowner_namepasses(const char* name, symbol* search);
/* A filter-tab dictionary: "All" (translated), one tab per name (at most 99), "defaultvalue" 0. */
t_dictionary* categoryowner_tabdictionary(long count, symbol** names);
/* As categoryowner_tabdictionary with at most `most` tabs besides "All". */
t_dictionary* categoryowner_tabdictionary_most(long count, symbol** names, long most);
/* A query dictionary holding "category" = the name (empty for null). */
t_dictionary* categoryowner_categorydictionary(symbol* name);
/* The most categories a tab list holds besides "All". */
#define CATEGORYOWNER_MAXCATEGORIES 99

/* The category keys registered so far, in registration order (not owned); 0. */
t_kiv_err categoryowner_registeredkeys(long* count, symbol*** keys);

/* The application object's "exportobjects": exporting the object list is not done here. */
void kiv_exportobjects(object* app, symbol* name);

/* The owner classes of this folder. */
void objects_categoryowner_initclass(void);
void audio_categoryowner_initclass(void);
void video_categoryowner_initclass(void);
void image_categoryowner_initclass(void);
void snippet_categoryowner_initclass(void);
void collections_categoryowner_initclass(void);
void kivforarvo_categoryowner_initclass(void);
void sollux_categoryowner_initclass(void);
void trov_categoryowner_initclass(void);
void plugin_categoryowner_initclass(void);
void womdsp_categoryowner_initclass(void);
void womzyt_categoryowner_initclass(void);
void womop_dsp_categoryowner_initclass(void);
void womop_zyt_categoryowner_initclass(void);
void wusk_categoryowner_initclass(void);

KIV_END_C
