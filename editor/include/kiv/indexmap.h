/* Index map: an ordered sequence of data pointers addressed both by position (constant time)
   and by pointer (through a hash table). Changes and the sort hold the map's mutex; the three
   lookups read without it and belong to the thread that owns the map. */
#ifndef KIV_INDEXMAP_H
#define KIV_INDEXMAP_H

#include "kiv/export.h"
#include "kiv/linklist.h"
#include "kiv/object.h"

KIV_BEGIN_C

typedef struct _indexmap t_indexmap;

/* Creates the unregistered class "indexmap"; 0, or -1. Safe to call again. */
KIV_EXPORT t_kiv_err indexmap_initclass(void);
/* Capacity 100, count 0; null when the class cannot be made. */
KIV_EXPORT t_indexmap* indexmap_new(void);
/* Frees the entries, never the data. */
KIV_EXPORT void indexmap_free(t_indexmap* x);
KIV_EXPORT void indexmap_clear(t_indexmap* x);
/* 0, or -1 when the data is null or already present. */
KIV_EXPORT t_kiv_err indexmap_append(t_indexmap* x, void* data);
/* 0, or -1 when the position is outside 0..count or the data is null or already present. */
KIV_EXPORT t_kiv_err indexmap_insert(t_indexmap* x, t_atom_long position, void* data);
/* 0, or -1 when the data is not in the map. */
KIV_EXPORT t_kiv_err indexmap_delete(t_indexmap* x, void* data);
/* Removes each present data once, in one pass; absent or repeated data are ignored. */
KIV_EXPORT void indexmap_delete_multi(t_indexmap* x, t_atom_long count, void** data);
/* Null when the position is not below the count. */
KIV_EXPORT void* indexmap_datafromindex(t_indexmap* x, t_atom_long position);
/* 0 and the position, or the hash table's not-found code. */
KIV_EXPORT t_kiv_err indexmap_indexfromdata(t_indexmap* x, void* data, t_atom_long* position);
KIV_EXPORT t_atom_long indexmap_getsize(t_indexmap* x);
/* Stable sort; the comparison answers non-zero when its first item goes first. */
KIV_EXPORT void indexmap_sort(t_indexmap* x, t_cmpfn cmp);
/* The array's present capacity (grown in steps of 100). */
KIV_EXPORT t_atom_long indexmap_getcapacity(t_indexmap* x);

KIV_END_C

#endif
