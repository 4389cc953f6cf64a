/* Walking a patcher tree: the box iteration and patcher traversal engines with their records
   and flags, and the per-box and per-object steps that searching, enabling, closing, path
   updates, file listing and file collection plug into them. */
#ifndef KIV_JTRAVERSE_H
#define KIV_JTRAVERSE_H

#include "kiv/binbuf.h"
#include "kiv/hashtab.h"
#include "kiv/jbox.h"
#include "kiv/jpatcher.h"
#include "kiv/jtree.h"
#include "kiv/linklist.h"

KIV_BEGIN_C

/* ---- iterate: the boxes of a patcher ---- */

/* Called with the user data and the visited box, object or (JPATCHER_ITERATE_PATCHERS) nested patcher;
   non-zero stops the walk. */
typedef t_atom_long (*jpatcher_iterate_fn)(void* data, void* item);

typedef struct _jpatcher_iterate {
    jpatcher_iterate_fn fn;
    void* data;
    t_atom_long flags;
    t_jbox* result;              /* the box where the walk stopped */
} t_jpatcher_iterate;

/* The step for one box: the box when the callback (or a nested visit) stopped the walk. */
KIV_EXPORT t_jbox* jpatcher_iterate_iterfun(t_jbox* b, t_jpatcher_iterate* r);

/* ---- traverse: the patchers nested in a patcher's boxes ---- */

typedef t_atom_long (*jpatcher_traverse_fn)(t_jpatcher* p, void* data);

typedef struct _jpatcher_traverse {
    jpatcher_traverse_fn fn;
    void* data;
    t_atom_long flags;
    t_hashtab* visited;          /* optional: patchers already visited (keyed by patcher id) */
} t_jpatcher_traverse;

/* The step for one box; 1 when the traversal ends. */
KIV_EXPORT t_atom_long jpatcher_traverse_iterfun(t_jbox* b, t_jpatcher_traverse* r);
/* Clears the patcher's visited flag; 0. */
KIV_EXPORT t_atom_long jpatcher_clearvisited(t_jpatcher* p, void* unused);

/* ---- find ---- */

typedef struct _jpatcher_find {
    t_jpatcher* patcher;         /* the patcher searched */
    t_atom_long flags;
    const char* pattern;         /* lower-cased by the caller unless MATCHCASE */
    t_jbox** matches;            /* boxes of the searched patcher */
    t_atom_long matchcount;
    t_atom_long matchcapacity;
    t_jpatcher** others;         /* other patchers with matches, and their counts */
    t_atom_long* othercounts;
    t_atom_long othercount;
    t_atom_long othercapacity;
} t_jpatcher_find;

/* Tests one box (run with iterate flags 1, 2 and 4); 0. */
KIV_EXPORT t_atom_long jpatcher_find_cb(t_jpatcher_find* r, t_jbox* b);
/* Frees the record's arrays. */
KIV_EXPORT void jpatcher_find_clear(t_jpatcher_find* r);

/* ---- neighbours ---- */

typedef struct _jpatcher_neighbors {
    t_jbox* box;                 /* the reference box */
    t_atom_long flags;           /* 1: boxes without inlets count too */
    t_atom_long n;               /* at most n kept */
    symbol** excluded;           /* class names, ending with the empty symbol (or null) */
    t_pt ref;                    /* middle of the reference box's bottom edge */
    t_jbox** boxes;              /* n entries, given by the caller */
    double* distances;           /* n entries, given by the caller */
    t_atom_long count;
} t_jpatcher_neighbors;

/* Considers one box (run with iterate flag 4); 0. */
KIV_EXPORT t_atom_long jpatcher_getneighbors_iterfun(t_jpatcher_neighbors* r, t_jbox* b);

/* ---- per-object steps ---- */

/* "enable" with the value to an object that answers it; 0. */
KIV_EXPORT t_atom_long jpatcher_setenable_iterfun(void* value, object* o);
/* The object's "notifypreview" with the value when it has one; 0. */
KIV_EXPORT t_atom_long jpatcher_notifypreview_fun(void* value, object* o);
/* The answer of the box's "imbed" with the enclosing box, or 0 without one. */
KIV_EXPORT t_atom_long jpatcher_imbedboxes(t_jbox* b, t_jbox* enclosing);
/* Marks a patcher without a file of its own as an edited abstraction; 0. */
KIV_EXPORT t_atom_long jpatcher_allowmod_fun(t_jpatcher* p, void* unused);

/* ---- closing ---- */

/* Non-zero when an object of the patcher tree is in use by the message debugger (reported on
   the error bar) or its "forbidclose" answers non-zero (a warning against it). */
KIV_EXPORT t_atom_long jpatcher_forbidclose(t_jpatcher* p);
KIV_EXPORT t_atom_long jpatcher_forbid_cb(void* result, object* o);
/* Tells every object of the tree that answers "close_canceled". */
KIV_EXPORT void jpatcher_close_canceled(t_jpatcher* p);
KIV_EXPORT t_atom_long jpatcher_close_canceled_cb(void* unused, object* o);

/* ---- moved files ---- */

/* 1 when the patcher's own file moved (its "filechanged" is then deferred); else every box
   of the patcher is told to update its paths and 0 is returned. */
KIV_EXPORT t_atom_long jpatcher_updateobjectpaths(t_jpatcher* p);
KIV_EXPORT t_atom_long jpatcher_objbox_updatepath_iterfun(void* unused, t_jbox* b);

/* ---- file listing ---- */

/* Adds the object to the list of abstractions and externals once (patchers by name,
   externals by class name); a patcher holder's nested patchers are added in its place. */
KIV_EXPORT t_atom_long jpatcher_uniquelist(t_linklist* list, object* o);
/* The listed external of the class name, or null. */
KIV_EXPORT object* jpatcher_findnamedextern(t_linklist* list, symbol* classname);
/* The listed patcher of the name, or null. */
KIV_EXPORT t_jpatcher* jpatcher_findnamedpatcher(t_linklist* list, symbol* name);
/* Raises *length to the length of the item's listed name. */
KIV_EXPORT t_atom_long jpatcher_longestobjectname_cb(object* o, t_atom_long* length);

typedef struct _jpatcher_listing {
    t_atom_long longest;
    void (*write)(void* text, const char* line);  /* inserts one line (UTF-8) */
    void* text;
} t_jpatcher_listing;

/* Writes the item's line into the listing. */
KIV_EXPORT t_atom_long jpatcher_postobject_cb(object* o, t_jpatcher_listing* listing);

/* Opens a text window listing the abstractions and externals of the patcher tree. */
KIV_EXPORT void jpatcher_listfiles(t_jpatcher* p);

/* ---- file collection ---- */

/* The "nobox" class "collector" (not made in a runtime build); 0, or -1 when not made. */
KIV_EXPORT t_kiv_err collector_initclass(void);
KIV_EXPORT object* collector_new(void);
/* Copies the item's file into the destination folder; 0, or -1 when it cannot. */
KIV_EXPORT t_atom_long jpatcher_collectobject_cb(object* o, short* destination);
/* Appends the tree's file-usage messages to the buffer. */
KIV_EXPORT void jpatcher_fileusage(t_jpatcher* p, binbuf* b);
/* Asks for a folder and collects the abstractions, externals and used files of the top
   patcher's tree into it. */
KIV_EXPORT void jpatcher_collectfiles(t_jpatcher* p);

/* ---- what the layers above provide ---- */

typedef struct _jtraverse_hooks {
    /* An error on the patcher window's error bar; without it the text is posted as an error. */
    void (*error_obtrusive)(object* x, const char* text);
    /* A text window with the title and the text (the window's "dirty" is left clear). */
    void (*textwindow)(const char* title, const char* text);
    /* Asks the user for a folder: 0 and the folder id, or non-zero when cancelled. */
    short (*choosefolder)(short* path);
} t_jtraverse_hooks;

const t_jtraverse_hooks* jtraverse_hooks(void);
/* Replaces the hooks (null: none); the previous table is returned. */
t_jtraverse_hooks jtraverse_sethooks(const t_jtraverse_hooks* hooks);

KIV_END_C

#endif
