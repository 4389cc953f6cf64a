/* Linked list: an ordered, lockable container of untyped pointers (usually objects). */
#ifndef KIV_LINKLIST_H
#define KIV_LINKLIST_H

#include "kiv/types.h"

KIV_BEGIN_C

/* Ownership flags of a list (element flags use 0x1 and 0x2 only). */
enum {
    LINKLIST_FLAG_REFERENCE = 0x1, /* items are objects the list only refers to: never freed */
    LINKLIST_FLAG_DATA = 0x2,      /* items are plain data: never freed, never sent messages */
    LINKLIST_FLAG_MEMORY = 0x4     /* items are kernel memory blocks: freed with sysmem_freeptr */
};

/* Lock types fixed at creation. */
enum { LINKLIST_LOCK_MUTEX = 0, LINKLIST_LOCK_RWLOCK = 1, LINKLIST_LOCK_NONE = 2 };

/* One stored item. */
typedef struct _llelem {
    void* thing;
    struct _llelem* next;
    struct _llelem* prev;
    t_atom_long flags;   /* element ownership flags (0x1, 0x2) */
    t_atom_long marked;  /* non-zero while waiting for deferred removal */
} t_llelem;

typedef struct _linklist t_linklist;

/* Callback of the walks, searches and prunes: function(item, argument). */
typedef t_atom_long (*t_llfun)(void* item, void* arg);
/* Comparison: non-zero when a may stand before b. Non-zero for equal items keeps sorts stable. */
typedef t_atom_long (*t_cmpfn)(void* a, void* b);

/* Creation, ownership and state */
KIV_EXPORT t_linklist* linklist_new(void);
t_linklist* linklist_new_locktype(t_atom_long locktype);
/* A mutex list whose mutex is made only when readonly is 0. */
t_linklist* linklist_new_readonly(t_atom_long readonly);
/* Class destructor: clears (items freed per flags) and destroys the lock. */
void linklist_free(t_linklist* x);
/* Frees the list and its elements, never the items. */
KIV_EXPORT void linklist_chuck(t_linklist* x);
KIV_EXPORT void linklist_flags(t_linklist* x, t_atom_long flags);
KIV_EXPORT t_atom_long linklist_getflags(t_linklist* x);
/* Sets the element flags of the element holding o; returns 0. */
t_atom_long linklist_objptrflags(t_linklist* x, void* o, t_atom_long flags);
/* Element flags of the element holding o, 0 when absent. */
t_atom_long linklist_getobjptrflags(t_linklist* x, void* o);
/* Non-zero switches mutex locking off; 0 switches it on (making the lock when missing). */
KIV_EXPORT void linklist_readonly(t_linklist* x, t_atom_long readonly);
KIV_EXPORT t_atom_long linklist_getsize(t_linklist* x);
/* Number of walks in progress. */
t_atom_long linklist_isiterating(t_linklist* x);

/* Adding, moving and removing */
/* Returns the new count, -1 on failure. */
KIV_EXPORT t_atom_long linklist_append(t_linklist* x, void* o);
void linklist_append_unique(t_linklist* x, void* o);
/* Inserts before the element at index (past the end appends, negative goes first); returns the new index. */
KIV_EXPORT t_atom_long linklist_insertindex(t_linklist* x, void* o, t_atom_long index);
/* Inserts before the first element e with cmp(o, e) non-zero; returns the new index. */
KIV_EXPORT t_atom_long linklist_insert_sorted(t_linklist* x, void* o, t_cmpfn cmp);
KIV_EXPORT t_llelem* linklist_insertafterobjptr(t_linklist* x, void* o, void* objptr);
KIV_EXPORT t_llelem* linklist_insertbeforeobjptr(t_linklist* x, void* o, void* objptr);
KIV_EXPORT t_llelem* linklist_moveafterobjptr(t_linklist* x, void* o, void* objptr);
KIV_EXPORT t_llelem* linklist_movebeforeobjptr(t_linklist* x, void* o, void* objptr);
/* Removes the element at index without freeing its item; the index, or -1 (absent or deferred). */
KIV_EXPORT t_atom_long linklist_chuckindex(t_linklist* x, t_atom_long index);
/* As linklist_chuckindex, freeing the item per the flags. */
KIV_EXPORT t_atom_long linklist_deleteindex(t_linklist* x, t_atom_long index);
/* Removes the first element holding o (item kept); 0 when found, else -1. */
KIV_EXPORT t_atom_long linklist_chuckobject(t_linklist* x, void* o);
/* Removes the first element holding o, freeing it per the flags; 0 when found, else -1. */
KIV_EXPORT t_atom_long linklist_deleteobject(t_linklist* x, void* o);
/* Unlinks an element without freeing anything; the new count or -1. */
t_atom_long linklist_removenode(t_linklist* x, t_llelem* elem);
/* Unlinks and frees an element (never its item); -1 when the unlink is deferred. */
KIV_EXPORT t_atom_long linklist_chuckptr(t_linklist* x, t_llelem* elem);
KIV_EXPORT void linklist_clear(t_linklist* x);
/* Removes every item for which test(item, arg) is non-zero; flags 0x1 keeps the items. */
KIV_EXPORT void linklist_prune(t_linklist* x, t_llfun test, void* arg, t_atom_long flags);
/* The element holding p takes newp; returns 0. */
KIV_EXPORT t_atom_long linklist_substitute(t_linklist* x, void* p, void* newp);

/* Reading and searching */
KIV_EXPORT void* linklist_getindex(t_linklist* x, t_atom_long index);
KIV_EXPORT t_atom_long linklist_objptr2index(t_linklist* x, void* p);
t_llelem* linklist_objptr2nodeptr(t_linklist* x, void* p);
/* *next becomes the item after p (null at the end); returns 0. */
KIV_EXPORT t_atom_long linklist_next(t_linklist* x, void* p, void** next);
/* *prev becomes the item before p (null at the start); returns 0. */
KIV_EXPORT t_atom_long linklist_prev(t_linklist* x, void* p, void** prev);
/* *item becomes the tail's item; returns 0. */
KIV_EXPORT t_atom_long linklist_last(t_linklist* x, void** item);
/* Copies up to max items into a; the number copied, -1 for a null array or an empty list. */
KIV_EXPORT t_atom_long linklist_makearray(t_linklist* x, void** a, t_atom_long max);
/* As linklist_makearray, writing object atoms. */
t_atom_long linklist_makeatomarray(t_linklist* x, t_atom_long max, atom* a);
/* First item passing test; its index (item through *o), or -1. */
KIV_EXPORT t_atom_long linklist_findfirst(t_linklist* x, void** o, t_llfun test, void* arg);
/* Every passing item, appended to a new list (flags 0) made on the first match. */
KIV_EXPORT void linklist_findall(t_linklist* x, t_linklist** out, t_llfun test, void* arg);
/* 1 when a == b: a test for linklist_findfirst. */
KIV_EXPORT t_atom_long linklist_match(void* a, void* b);
/* 1 when every neighbouring pair passes cmp. */
t_atom_long linklist_issorted(t_linklist* x, t_cmpfn cmp);

/* Iterating and messaging (callbacks run with the list unlocked and may change it) */
KIV_EXPORT t_atom_long linklist_funall(t_linklist* x, t_llfun fun, void* arg);
/* Stops at the first non-zero result and returns 1; 0 when it ran to the end. */
KIV_EXPORT t_atom_long linklist_funall_break(t_linklist* x, t_llfun fun, void* arg);
t_atom_long linklist_funall_imp(t_linklist* x, t_llfun fun, void* arg, t_atom_long breakmode);
/* fun(item at index, arg), 0 when no item stands there. */
KIV_EXPORT t_atom_long linklist_funindex(t_linklist* x, t_atom_long index, t_llfun fun, void* arg);
/* Sends selector s with up to eight pointer-sized arguments to every item. */
KIV_EXPORT void linklist_methodall(t_linklist* x, symbol* s, ...);
KIV_EXPORT void linklist_methodall_imp(t_linklist* x, symbol* s, void* p1, void* p2, void* p3, void* p4,
                                       void* p5, void* p6, void* p7, void* p8);
/* Sends s with up to seven arguments to the item at index; the method's result or null. */
KIV_EXPORT void* linklist_methodindex(t_linklist* x, t_atom_long index, symbol* s, ...);
KIV_EXPORT void* linklist_methodindex_imp(t_linklist* x, t_atom_long index, symbol* s, void* p1, void* p2,
                                          void* p3, void* p4, void* p5, void* p6, void* p7);

/* Reordering */
KIV_EXPORT void linklist_reverse(t_linklist* x);
/* n > 0 moves the tail to the front n times, n < 0 the head to the end -n times. */
KIV_EXPORT void linklist_rotate(t_linklist* x, t_atom_long n);
/* Exchanges the items at two indexes. */
KIV_EXPORT void linklist_swap(t_linklist* x, t_atom_long a, t_atom_long b);
KIV_EXPORT void linklist_shuffle(t_linklist* x);
/* Stable bottom-up merge sort. */
KIV_EXPORT void linklist_sort(t_linklist* x, t_cmpfn cmp);

/* Makes the "linklist" class (kernel start-up, before any other class); idempotent. */
void linklist_initclass(void);

/* The kernel's shared pseudo-random generator: results in 1 .. 2147483646. */
KIV_EXPORT t_atom_long rerand(void);
/* Stores the seed of rerand; 0 stores a fresh seed from rand_make_seed. */
KIV_EXPORT void rand_setseed(t_atom_long seed);

KIV_END_C

#endif
