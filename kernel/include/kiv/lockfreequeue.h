/* A lock-free ring of fixed-size elements for one producer and one consumer thread. */
#ifndef KIV_LOCKFREEQUEUE_H
#define KIV_LOCKFREEQUEUE_H

#include "kiv/types.h"

KIV_BEGIN_C

typedef struct _lockfreequeue t_lockfreequeue;

/* Results of push and pop. */
enum {
    LOCKFREEQUEUE_OK = 0,
    LOCKFREEQUEUE_FULL_OR_EMPTY = 1, /* push: full; pop: empty */
    LOCKFREEQUEUE_BUSY = 2           /* the one slot in question is being copied by the other side */
};

/* A capacity below 2 becomes 32 and an element size below 1 becomes 8; both are then
   rounded up to a power of two. Null when it cannot be made (capacity above 2^30). */
KIV_EXPORT t_lockfreequeue* lockfreequeue_new(t_atom_long capacity, t_atom_long elemsize);
/* Copies one element in (producer); 0, or 1 full, 2 full but for a slot being read. */
KIV_EXPORT long lockfreequeue_push(t_lockfreequeue* q, const void* src);
/* Copies the oldest element out (consumer); 0, or 1 empty, 2 only element still being written. */
KIV_EXPORT long lockfreequeue_pop(t_lockfreequeue* q, void* dst);
KIV_EXPORT long lockfreequeue_isempty(t_lockfreequeue* q);
/* Null is ignored. */
KIV_EXPORT void lockfreequeue_free(t_lockfreequeue* q);

KIV_END_C

#endif
