/* Walks over a patcher's boxes and its tree of subpatchers, and lookups of boxes by id,
   name and text. */
#ifndef KIV_JTREE_H
#define KIV_JTREE_H

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

KIV_BEGIN_C

/* Box walk flags (jpatcher_iterate). */
enum {
    JPATCHER_ITERATE_DESCEND = 0x1,      /* also the boxes of each box's subpatchers */
    JPATCHER_ITERATE_OBJECTS = 0x2,      /* skip boxes without an object */
    JPATCHER_ITERATE_BOXES = 0x4,        /* hand the box rather than its object */
    JPATCHER_ITERATE_BOXNAMESPACE = 0x8, /* descend only into subpatchers of a "box" class */
    JPATCHER_ITERATE_PATCHERS = 0x10     /* hand the patchers too; non-zero skips their boxes */
};

/* Patcher walk flags (jpatcher_traverse_flags). */
enum {
    JPATCHER_TRAVERSE_NOFILES = 0x1,   /* skip subpatchers saved in files of their own */
    JPATCHER_TRAVERSE_POSTORDER = 0x2, /* the contents first, the patcher after */
    JPATCHER_TRAVERSE_SKIPONLY = 0x4   /* pre-order: non-zero skips the contents, not the walk */
};

/* jpatcher_find flags. */
enum {
    JPATCHER_FIND_CLASS = 0x1,
    JPATCHER_FIND_TEXT = 0x2,
    JPATCHER_FIND_VARNAME = 0x4,
    JPATCHER_FIND_MATCHCASE = 0x10000,
    JPATCHER_FIND_EQUAL = 0x20000
};

/* Called with the walk's argument and a box, its object or a patcher; non-zero stops. */
typedef t_atom_long (*t_jpatcher_iterate_fn)(void* arg, void* target);
/* Called with a patcher and the walk's argument; non-zero stops (see the flags). */
typedef t_atom_long (*t_jpatcher_traverse_fn)(t_jpatcher* p, void* arg);

/* The patcher's parent: the patcher of its box, else its owner's "parentpatcher" answer,
   else its creation parent while that lives; null at the top. */
KIV_EXPORT t_jpatcher* jpatcher_getparentpatcher(t_jpatcher* p);
/* The outermost patcher above p (p itself at the top). */
KIV_EXPORT t_jpatcher* jpatcher_gettoppatcher(t_jpatcher* p);

/* Calls fn for the boxes in list order (see the flags); the non-zero answer, with the box it
   came from in *out (null when none stopped the walk). */
KIV_EXPORT t_atom_long jpatcher_iterate(t_jpatcher* p, t_jpatcher_iterate_fn fn, void* arg, t_atom_long flags,
                                        t_jbox** out);
/* Pre-order over the patcher and every subpatcher until fn answers non-zero; that patcher
   goes to *out. */
KIV_EXPORT t_atom_long jpatcher_traverse(t_jpatcher* p, t_jpatcher_traverse_fn fn, void* arg, t_jpatcher** out);
KIV_EXPORT t_atom_long jpatcher_traverse_flags(t_jpatcher* p, t_jpatcher_traverse_fn fn, void* arg,
                                               t_jpatcher** out, t_atom_long flags);
/* As jpatcher_traverse, visiting each patcher once per table (keys: patcher ids). */
KIV_EXPORT t_atom_long jpatcher_traverseunique(t_jpatcher* p, t_jpatcher_traverse_fn fn, void* arg,
                                               struct _hashtab* visited, t_jpatcher** out);
/* Clears the visited mark of the patcher and of its whole tree. */
KIV_EXPORT void jpatcher_traverseclear(t_jpatcher* p);

/* The box at the index of the list, or null. */
KIV_EXPORT t_jbox* jpatcher_getnthobject(t_jpatcher* p, t_atom_long index);
/* All boxes as object atoms in list order, in a new block (sysmem_freeptr); -1 when an out
   pointer is missing, else 0. */
KIV_EXPORT t_kiv_err jpatcher_getboxes(t_jpatcher* p, t_atom_long* count, atom** boxes);
/* The box with the id (the id cache first), or null. */
KIV_EXPORT t_jbox* jpatcher_getboxfromid(t_jpatcher* p, symbol* id);
/* 1 when the box's id is the id. */
KIV_EXPORT t_atom_long jpatcher_findboxfromid(t_jbox* b, symbol* id);
/* A box from a symbol atom holding an id, or an object atom holding one of p's boxes. */
KIV_EXPORT t_jbox* jpatcher_boxfromatom(t_jpatcher* p, const atom* a);
/* An id ("obj-N", "obj-PREFIX-N") that no box of p holds; the counter only grows. */
KIV_EXPORT symbol* jpatcher_newobjid(t_jpatcher* p);
/* The scripting names of the named boxes in a new block (sysmem_freeptr). 0, -1 without
   out pointers. */
KIV_EXPORT t_kiv_err jpatcher_getboxnames(t_jpatcher* p, t_atom_long* count, symbol*** names);
/* The box holding the scripting name, or null. */
KIV_EXPORT t_jbox* jpatcher_getnamedbox(t_jpatcher* p, symbol* name);

/* Text search over the tree. *boxes: ids of p's own matching boxes; *subs: per subpatcher
   with matches its patcher id and its match count (two atoms each; *subcount counts atoms).
   Both are new blocks (sysmem_freeptr) or null. -1 when a pointer is missing, else 0. */
KIV_EXPORT t_kiv_err jpatcher_find(t_jpatcher* p, const char* text, t_atom_long flags, t_atom_long* boxcount,
                                   atom** boxes, t_atom_long* subcount, atom** subs);

/* Mark p and every subpatcher of its tree that is not a file of its own as an abstraction
   (setclass) or not (clearclass). */
KIV_EXPORT void jpatcher_setclass(t_jpatcher* p);
KIV_EXPORT void jpatcher_clearclass(t_jpatcher* p);

/* The nearest boxes below the box: at most n boxes with an inlet (any box with flags 1) whose
   class is not listed in exclude (ending with the empty symbol), by |top - bottom of b| +
   |centre x - centre x of b|; object atoms in a new block (sysmem_freeptr). 0, -1 without
   out pointers. */
KIV_EXPORT t_kiv_err jpatcher_getneighbors(t_jpatcher* p, t_jbox* b, t_atom_long flags, t_atom_long n,
                                           symbol** exclude, t_atom_long* count, atom** boxes);
/* The given boxes (object atoms or ids) and every box downstream of them through cords, in
   list order, as object atoms in a new block (sysmem_freeptr). 0, -1 without out pointers. */
KIV_EXPORT t_kiv_err jpatcher_findconnected(t_jpatcher* p, t_atom_long argc, atom* argv, t_atom_long* count,
                                            atom** boxes);
/* 1 when the box holding p (direct) or any box enclosing it has an object of the class. */
KIV_EXPORT t_atom_long jpatcher_containedwithin(t_jpatcher* p, symbol* classname, t_atom_long direct);
/* Counting callbacks: one more in *counter for a foreground / background box. 0. */
KIV_EXPORT t_atom_long jpatcher_countfgboxes(t_jbox* b, t_atom_long* counter);
KIV_EXPORT t_atom_long jpatcher_countbgboxes(t_jbox* b, t_atom_long* counter);
/* "dump" to every box that answers it. */
KIV_EXPORT void jpatcher_dumpboxes(t_jpatcher* p);
/* Takes the scripting name from any other box of p, then gives it to b. */
KIV_EXPORT void jpatcher_forceboxname(t_jpatcher* p, t_jbox* b, symbol* name);

/* Answers about the patcher. */
KIV_EXPORT void jpatcher_getname(t_jpatcher* p, symbol** out);
/* The file name without a patcher suffix, else the title, else "patcher". */
KIV_EXPORT void jpatcher_getmenuclassname(t_jpatcher* p, symbol** out);
/* The box showing the patcher, and that box's patcher. */
KIV_EXPORT void jpatcher_getvnewobj(t_jpatcher* p, object** out);
KIV_EXPORT void jpatcher_getvnewobjparent(t_jpatcher* p, t_jpatcher** out);
/* Always 0. */
KIV_EXPORT void jpatcher_getparent(t_jpatcher* p, void** out);
KIV_EXPORT void jpatcher_getlocked(t_jpatcher* p, t_atom_long* out);
/* The patcher itself for index 0, else null. */
KIV_EXPORT void* jpatcher_subpatcher(t_jpatcher* p, t_atom_long index, void* arg);
/* ".kivpat" when len is at least 8, else the empty text. */
KIV_EXPORT void jpatcher_extension(t_jpatcher* p, char* text, t_atom_long len);
KIV_EXPORT t_atom_long jpatcher_getcompiledflag(t_jpatcher* p);
KIV_EXPORT void jpatcher_setcompiledflag(t_jpatcher* p, t_atom_long flag);
KIV_EXPORT t_atom_long jpatcher_getfreed(t_jpatcher* p);

/* The DSP chain serving the patcher: its own, else (in a box) its parent's; outside a box and
   outside a polyphonic or spectral host, none when the owner owns its chain, else the
   parent's. */
KIV_EXPORT void jpatcher_getdspchain(t_jpatcher* p, object** out);
/* Sends the old chain "derefpatcher" and the new one "refpatcher" with the patcher. */
KIV_EXPORT void jpatcher_setdspchain(t_jpatcher* p, object* chain);
KIV_EXPORT void jpatcher_signal_getcpuusage(t_jpatcher* p, void* a, void* b, void* c);

/* Locks the patcher (outside a runtime) and forbids editing in its whole tree. */
KIV_EXPORT void jpatcher_lockdown(t_jpatcher* p);
KIV_EXPORT t_atom_long jpatcher_noedit_fun(t_jpatcher* p, void* unused);
KIV_EXPORT t_atom_long jpatcher_allowedit_fun(t_jpatcher* p, void* unused);
/* "enable" with the value to every object that answers it, into subpatchers with recurse. */
KIV_EXPORT void jpatcher_setrock(t_jpatcher* p, t_atom_long value, t_atom_long recurse);
/* On a top patcher only: "notifypreview" with the value to every object of the tree. */
KIV_EXPORT void jpatcher_notifypreview(t_jpatcher* p, t_atom_long value);

KIV_END_C

#endif
