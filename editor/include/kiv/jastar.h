/* A* path finder on an unbounded grid of integer cells (classes "astar" and "astarnode" in
   "nobox"). Costs come from the owner's methods "movementcost" and "heuristiccost", else from
   the defaults below. One finder serves one search. Main thread only. */
#ifndef KIV_JASTAR_H
#define KIV_JASTAR_H

#include "kiv/export.h"
#include "kiv/object.h"

KIV_BEGIN_C

/* One cell of the search. Directions run clockwise from the upper left (y grows downward):
   0 (-1,-1), 1 (0,-1), 2 (+1,-1), 3 (+1,0), 4 (+1,+1), 5 (0,+1), 6 (-1,+1), 7 (-1,0). */
typedef struct _astarnode {
    object ob;
    struct _astarnode* parent;
    t_atom_long direction;
    t_atom_long x;
    t_atom_long y;
    t_atom_long F;  /* G + H */
    t_atom_long G;  /* cost from the start */
    t_atom_long H;  /* estimate to the goal */
    t_atom_ulong order;  /* insertion count of its latest entry in the open list */
} t_astarnode;

typedef struct _astar {
    object ob;
    object* owner;            /* asked for the cost methods; may be null */
    void* sets;               /* open list, open and closed sets; owns the nodes */
    t_atom_long startx;
    t_atom_long starty;
    t_atom_long goalx;
    t_atom_long goaly;
    t_atom_long orthogonal;   /* nonzero: only directions 1, 3, 5, 7 */
    t_atom_long timelimit;    /* milliseconds */
} t_astar;

/* The cost callbacks; an owner's methods of these names take the same arguments. */
typedef t_atom_long (*astar_movementcost_fn)(t_astar* a, t_astarnode* from, t_atom_long x, t_atom_long y,
                                            t_atom_long direction);
typedef t_atom_long (*astar_heuristiccost_fn)(t_astar* a, t_atom_long x, t_atom_long y);

/* Registers both classes once; 0 or -1. */
KIV_EXPORT t_kiv_err astar_initclass(void);
/* A finder with empty sets; null when memory fails. Set orthogonal after creation. */
KIV_EXPORT t_astar* astar_new(object* owner, t_atom_long timelimit);
KIV_EXPORT void astar_free(t_astar* a);
/* 0 when the goal was reached; -1 when every reachable cell is closed or the time limit
   passed, or for a finder that has searched already. */
KIV_EXPORT t_kiv_err astar_process(t_astar* a, t_atom_long startx, t_atom_long starty, t_atom_long goalx,
                                   t_atom_long goaly);
/* After a successful search: *count cells, start first, as x, y pairs in a new array the
   caller frees with sysmem_freeptr. Without a path *count is 0 and *cells null. */
KIV_EXPORT t_kiv_err astar_getpath(t_astar* a, t_atom_long* count, t_atom_long** cells);

/* 14 per diagonal step, 10 per straight one. */
KIV_EXPORT t_atom_long astar_movementcost(t_astar* a, t_astarnode* from, t_atom_long x, t_atom_long y,
                                          t_atom_long direction);
/* 10 x the Manhattan distance to the goal. */
KIV_EXPORT t_atom_long astar_heuristiccost(t_astar* a, t_atom_long x, t_atom_long y);
/* Nonzero when the new node goes before the listed one (its F is not larger). */
KIV_EXPORT t_atom_long astarnode_cmpfun(t_astarnode* fresh, t_astarnode* listed);

KIV_END_C

#endif
