// The graph: its node and edge lists, its source and sink lists, and connecting with the
// cycle test.
#include "data/multigraph_internal.h"
#include "kiv/symbol.h"

using namespace kiv::data;

namespace {

// A linear search from the head, so its cost grows with the list.
bool listed(t_linklist* l, void* o)
{
    return linklist_objptr2index(l, o) >= 0;
}

// Acts only on a difference, so repeated calls neither add a node twice nor disturb its place. The
// node itself is not freed.
void set_listed(t_linklist* l, t_multinode* n, bool want)
{
    const bool has = listed(l, n);
    if (want && !has)
        linklist_append(l, n);
    else if (!want && has)
        linklist_chuckobject(l, n);
}

// Frees every edge of the list with the graph being freed: both nodes let go of it first.
void free_edges(t_linklist* edges)
{
    // Index 0 is read each time because the list shrinks by one per pass.
    while (auto* e = static_cast<t_multiedge*>(linklist_getindex(edges, 0))) {
        linklist_chuckobject(edges, e);
        // Without a graph, drop_edge takes its direct path, skipping multigraph_disconnect with
        // its notification and source and sink updates.
        e->graph = nullptr;
        drop_edge(e);
    }
}

}  // namespace

namespace kiv::data {

// Derives both memberships from the node's counts, so call it after any change to them. A lone
// node is source and sink at once; connecting a to b takes a off the sinks and b off the sources.
// A node not in the graph's node list is taken off both.
void update_ends(t_multigraph* g, t_multinode* n)
{
    const bool present = listed(g->nodes, n);
    set_listed(g->sources, n, present && n->numin == 0);
    set_listed(g->sinks, n, present && n->numout == 0);
}

void drop_edge(t_multiedge* e)
{
    if (t_multigraph* g = e->graph) {
        // On success the edge has already been freed there, so e must not be touched again.
        if (multigraph_disconnect(g, e->src, e->outlet, e->dst, e->inlet) == 0)
            return;
    }
    // Reached when the edge has no graph or the graph could not disconnect it; the node counts are
    // then lowered by hand.
    multiedge_disconnect(e, nullptr);
    --e->src->numout;
    --e->dst->numin;
    object_free(e);
}

void* multigraph_free(t_multigraph* x)
{
    // Edges go before nodes because dropping an edge still writes to the counts of both its nodes.
    free_edges(x->edges);
    linklist_chuck(x->sources);
    linklist_chuck(x->sinks);
    while (auto* n = static_cast<t_multinode*>(linklist_getindex(x->nodes, 0))) {
        // The node leaves the list and loses its graph pointer before it is freed, so the code run
        // by object_free does not see a graph half taken apart.
        linklist_chuckobject(x->nodes, n);
        n->graph = nullptr;
        object_free(n);
    }
    linklist_chuck(x->nodes);
    linklist_chuck(x->edges);
    return nullptr;
}

}  // namespace kiv::data

KIV_EXPORT t_multigraph* multigraph_new(void* name, long flags)
{
    multinode_init();
    auto* g = static_cast<t_multigraph*>(object_alloc(multigraph_class()));
    if (!g)
        return nullptr;
    g->flags = flags;
    g->name = name;
    g->nodes = linklist_new();
    g->edges = linklist_new();
    g->sources = linklist_new();
    g->sinks = linklist_new();
    return g;
}

// Returns the number of nodes. Adding a node again changes nothing and sends no notification, but
// still gives that number.
KIV_EXPORT long multigraph_add(t_multigraph* g, t_multinode* node)
{
    if (!g || !node)
        return -1;
    // A node belongs to one graph: freeing either graph would free it under the other.
    if (node->graph && node->graph != g)
        return -1;
    if (!listed(g->nodes, node)) {
        linklist_append(g->nodes, node);
        node->graph = g;
        // Must follow the append: a node not yet in the node list would not be entered as source
        // or sink.
        update_ends(g, node);
        object_notify(g, gensym("add"), node);
    }
    return static_cast<long>(linklist_getsize(g->nodes));
}

// Takes the first edge of each inlet, then of each outlet, until the lists are empty; the loops
// end only because each pass removes the edge it read.
KIV_EXPORT t_kiv_err multigraph_disconnectnode(t_multigraph* g, t_multinode* node)
{
    if (!g || !node)
        return -1;
    for (t_atom_long i = 0; i < node->inputcount; ++i)
        while (auto* e = static_cast<t_multiedge*>(linklist_getindex(node->inputs[i], 0)))
            if (multigraph_disconnect(g, e->src, e->outlet, e->dst, e->inlet) != 0)
                drop_edge(e);
    for (t_atom_long i = 0; i < node->outputcount; ++i)
        while (auto* e = static_cast<t_multiedge*>(linklist_getindex(node->outputs[i], 0)))
            if (multigraph_disconnect(g, e->src, e->outlet, e->dst, e->inlet) != 0)
                drop_edge(e);
    return 0;
}

// Detaches the node but does not free it; the caller still has it afterwards. Returns the number
// of nodes left.
KIV_EXPORT long multigraph_remove(t_multigraph* g, t_multinode* node)
{
    if (!g || !node)
        return -1;
    multigraph_disconnectnode(g, node);
    linklist_chuckobject(g->nodes, node);
    linklist_chuckobject(g->sources, node);
    linklist_chuckobject(g->sinks, node);
    // A node that belongs to another graph keeps its pointer to that one.
    if (node->graph == g)
        node->graph = nullptr;
    object_notify(g, gensym("remove"), node);
    return static_cast<long>(linklist_getsize(g->nodes));
}

KIV_EXPORT t_kiv_err multigraph_connect(t_multigraph* g, t_multinode* src, long outlet, t_multinode* dst,
                                        long inlet, void* data, long flags)
{
    if (!g || !src || !dst)
        return -1;
    // An edge from src to dst closes a cycle exactly when src can already be reached from dst.
    // With a to b to c, connecting c to a is refused because c descends from a.
    if (src == dst || multinode_hasdescendant(dst, src))
        return -1;  // would close a cycle
    return multigraph_connect_relaxed(g, src, outlet, dst, inlet, data, flags);
}

// Connects without the cycle test, so cycles and self-loops are not refused here.
KIV_EXPORT t_kiv_err multigraph_connect_relaxed(t_multigraph* g, t_multinode* src, long outlet, t_multinode* dst,
                                                long inlet, void* data, long flags)
{
    if (!g)
        return -1;
    t_multiedge* e = multinode_connect(src, outlet, dst, inlet, data, flags);
    if (!e)
        return -1;
    e->graph = g;
    linklist_append(g->edges, e);
    // Both ends are refreshed before the notification, so receivers see the source and sink lists
    // up to date.
    update_ends(g, src);
    update_ends(g, dst);
    object_notify(g, gensym("connect"), e);
    return 0;
}

KIV_EXPORT t_kiv_err multigraph_disconnect(t_multigraph* g, t_multinode* src, long outlet, t_multinode* dst,
                                           long inlet)
{
    if (!g)
        return -1;
    t_multiedge* e = multinode_disconnect(src, outlet, dst, inlet);
    if (!e)
        return -1;
    // Sent while the edge is still in the edge list and points to its graph, so receivers can
    // inspect it.
    object_notify(g, gensym("disconnect"), e);
    linklist_chuckobject(g->edges, e);
    e->graph = nullptr;
    object_free(e);
    // Uses the parameters, not the edge, which is gone by now; drop_edge may therefore pass e->src
    // and e->dst.
    update_ends(g, src);
    update_ends(g, dst);
    return 0;
}

// Compares the node's counts with those in before and skips the list searches unless one went to
// or from zero: numin from 2 to 3 changes nothing, from 0 to 1 ends a source. Without before it
// always updates. The result adds both list sizes, so a lone node counts twice.
KIV_EXPORT long multigraph_updatefast(t_multigraph* g, t_multinode* node, const t_multinode* before)
{
    if (!g || !node)
        return -1;
    if (!before || (before->numin == 0) != (node->numin == 0) || (before->numout == 0) != (node->numout == 0))
        update_ends(g, node);
    return static_cast<long>(linklist_getsize(g->sources) + linklist_getsize(g->sinks));
}
