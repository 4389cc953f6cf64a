// Shared pieces of the dependency graph.
#ifndef KIV_DATA_MULTIGRAPH_INTERNAL_H
#define KIV_DATA_MULTIGRAPH_INTERNAL_H

#include "kiv/multigraph.h"

namespace kiv::data {

kivclass* multinode_class();
kivclass* multiedge_class();
kivclass* multigraph_class();
kivclass* multigraph_scheduler_class();

// Takes the edge out of both nodes (counts included) and, when a graph holds it, out of the
// graph (source and sink lists, "disconnect" notice); then frees it.
void drop_edge(t_multiedge* e);
// Brings the node's membership of the graph's source and sink lists up to date.
void update_ends(t_multigraph* g, t_multinode* n);
void* multinode_free(t_multinode* x);
void* multiedge_free(t_multiedge* x);
void* multigraph_free(t_multigraph* x);
void* multigraph_scheduler_free(t_multigraph_scheduler* x);
long multigraph_scheduler_size();

bool scheduler_has_work(t_multigraph_scheduler* x);
void scheduler_set_active(t_multigraph_scheduler* x, long workers);

// Frees data as the ownership flags say.
void free_owned(void* data, t_atom_long flags);

}  // namespace kiv::data

#endif
