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

KIV_END_C

#endif
