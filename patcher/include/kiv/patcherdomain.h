/* Patcher domains: box families of their own class namespace that mirror their cords into a
   graph per patcher, so that the family can order its evaluation and refuse loops. Every box
   of a family answers "patcherdomain_getdomain" (is outlet, index) -> symbol,
   "patcherdomain_getmultinode" (domain, is outlet, index) -> node and
   "patcherdomain_getmultigraph" (domain) -> graph. */
#ifndef KIV_PATCHERDOMAIN_H
#define KIV_PATCHERDOMAIN_H

#include "kiv/export.h"
#include "kiv/multigraph.h"
#include "kiv/types.h"

KIV_BEGIN_C

/* The box's node, added to the domain's graph in the box's patcher (made with the first
   node); null when it cannot be made. */
KIV_EXPORT t_multinode* patcherdomain_node_new(object* owner, symbol* domain, long inputs, long outputs,
                                               t_multigraph** graph);
/* Removes the node and its edges; the last node frees the graph. 0. */
KIV_EXPORT t_kiv_err patcherdomain_node_free(object* owner, symbol* domain, t_multinode* node);
/* The graph of the domain in the patcher, or null. */
KIV_EXPORT t_multigraph* patcherdomain_graph_get(object* patcher, symbol* domain);

/* 1 when a cord from the outlet to the inlet would not close a loop in the domain's graph. */
KIV_EXPORT t_atom_long patcherdomain_simple_connectionaccept(object* src, object* dst, long outlet, long inlet);
/* Mirrors a cord change (0 removed, 1 made, 2 reordered) into the graph; 0, or -1 or the
   graph's error when a cord is refused. */
KIV_EXPORT t_kiv_err patcherdomain_simple_patchlineupdate(object* x, object* line, long type, object* src, long outlet,
                                                          object* dst, long inlet);
/* Edges of one outlet run right to left by their cords' end points, bottom to top at equal x. */
KIV_EXPORT t_atom_long patcherdomain_patchline_cmpfn(void* a, void* b);

KIV_EXPORT t_kiv_err patcherdomain_makeinlets(object* owner, long count, void*** inlets, t_atom_long* proxynum);
KIV_EXPORT t_kiv_err patcherdomain_makeoutlets(object* owner, long count, void*** outlets, symbol* type);
KIV_EXPORT t_kiv_err patcherdomain_inlets_resize(object* owner, long count, void*** inlets, long oldcount);
KIV_EXPORT t_kiv_err patcherdomain_outlets_resize(object* owner, long count, void*** outlets, long oldcount,
                                                  symbol* type);
KIV_EXPORT t_kiv_err patcherdomain_freeinlets(object* ignored, void** inlets);
KIV_EXPORT t_kiv_err patcherdomain_freeoutlets(object* ignored, void** outlets);

/* Sets up the namespace: a class factory for the creation function, and the "newobj" and
   "comment" boxes copied from "box". Answers the namespace's "newobj" class. */
KIV_EXPORT kivclass* patcherdomain_namespace_init(symbol* name_space, void* (*creator)(symbol*, symbol*, t_atom_long, atom*));
KIV_EXPORT t_kiv_err patcherdomain_class_register(symbol* name_space, kivclass* c);

KIV_END_C

#endif
