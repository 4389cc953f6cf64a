// Nodes and edges of the dependency graph.
#include <cstddef>
#include <cstdint>

#include "data/multigraph_internal.h"
#include "kiv/sysmem.h"

using namespace kiv::data;

namespace {

// Null stands for no ports as well as for a failed allocation; the callers treat both as a port
// count of zero.
t_linklist** make_lists(long count)
{
    // A count whose array size does not fit in a size_t would wrap to a tiny block.
    if (count <= 0 || static_cast<unsigned long>(count) > SIZE_MAX / sizeof(t_linklist*))
        return nullptr;
    auto** lists = reinterpret_cast<t_linklist**>(sysmem_newptrclear(sizeof(t_linklist*) * count));
    if (!lists)
        return nullptr;
    for (long i = 0; i < count; ++i)
        lists[i] = linklist_new();
    return lists;
}

// Drops (disconnects and frees) every edge in lists [from, count), then frees those lists.
void drop_lists(t_linklist** lists, t_atom_long from, t_atom_long count)
{
    for (t_atom_long i = from; i < count; ++i) {
        if (!lists[i])
            continue;
        // drop_edge removes the edge from this very list, so index 0 holds another edge each time,
        // until the list is empty and the loop ends.
        while (auto* e = static_cast<t_multiedge*>(linklist_getindex(lists[i], 0)))
            drop_edge(e);
        linklist_chuck(lists[i]);
        lists[i] = nullptr;
    }
}

// Gives null for an index outside the ports or a node without a port array, which the callers take
// as no such port.
t_linklist* port_list(t_linklist** lists, t_atom_long count, long index)
{
    return lists && index >= 0 && index < count ? lists[index] : nullptr;
}

// Moves the first lists of `old` into `fresh` (a new array of `count`), in place of its empty ones.
void carry_lists(t_linklist** fresh, long count, t_linklist** old, t_atom_long oldcount)
{
    // Going from 3 ports to 5 moves lists 0 to 2 and keeps the fresh, empty 3 and 4. Going from 5
    // to 2 moves 0 and 1, the rest having been dropped beforehand.
    for (long i = 0; i < count && i < oldcount; ++i) {
        linklist_chuck(fresh[i]);
        fresh[i] = old[i];
        old[i] = nullptr;
    }
}

}  // namespace

namespace kiv::data {

// Either NOTOWNED flag leaves the data alone. Otherwise it is taken for an object unless
// MULTIGRAPH_DATA_PTR is set, so plain sysmem memory must carry that flag.
void free_owned(void* data, t_atom_long flags)
{
    if (!data || (flags & (MULTIGRAPH_NOTOWNED | MULTIGRAPH_NOTOWNED_ALT)))
        return;
    if (flags & MULTIGRAPH_DATA_PTR)
        sysmem_freeptr(data);
    else
        object_free(data);
}

}  // namespace kiv::data

namespace kiv::data {

void* multinode_free(t_multinode* x)
{
    if (x->graph)
        multigraph_remove(x->graph, x);  // disconnects its edges through the graph
    // Edges of a node outside a graph are still in place here. Dropping them also clears them from
    // the neighbours' lists, so no neighbour keeps an edge to freed memory.
    drop_lists(x->inputs, 0, x->inputcount);
    drop_lists(x->outputs, 0, x->outputcount);
    sysmem_freeptr(x->inputs);
    sysmem_freeptr(x->outputs);
    free_owned(x->data, x->flags);
    return nullptr;
}

// Frees only the data and does not touch the port lists: an edge must be out of both nodes before
// it is freed, as drop_edge arranges.
void* multiedge_free(t_multiedge* x)
{
    free_owned(x->data, x->flags);
    return nullptr;
}

}  // namespace kiv::data

KIV_EXPORT t_multinode* multinode_new(long inputs, long outputs, void* data, long flags)
{
    multinode_init();
    auto* x = static_cast<t_multinode*>(object_alloc(multinode_class()));
    if (!x)
        return nullptr;
    x->flags = flags;
    x->data = data;
    x->inputs = make_lists(inputs);
    x->outputs = make_lists(outputs);
    // Port arrays that could not be made leave the node without those ports.
    x->inputcount = x->inputs ? inputs : 0;
    x->outputcount = x->outputs ? outputs : 0;
    x->numin = x->numout = 0;
    // The scheduler raises this as feeding nodes are released and treats the node as ready once it
    // reaches numin.
    x->donecount = 0;
    x->graph = nullptr;
    return x;
}

// Enters the edge in both port lists but leaves numout and numin alone; multinode_connect adds
// those, and the scheduler relies on numin to know how many inputs to wait for.
KIV_EXPORT t_multiedge* multiedge_new(t_multinode* src, long outlet, t_multinode* dst, long inlet, void* data,
                                      long flags)
{
    if (!src || !dst)
        return nullptr;
    t_linklist* out = port_list(src->outputs, src->outputcount, outlet);
    t_linklist* in = port_list(dst->inputs, dst->inputcount, inlet);
    // Both ports are checked before anything is allocated, so a refused edge leaves neither list
    // changed.
    if (!out || !in)
        return nullptr;
    auto* e = static_cast<t_multiedge*>(object_alloc(multiedge_class()));
    if (!e)
        return nullptr;
    e->flags = flags;
    e->data = data;
    e->src = src;
    e->outlet = outlet;
    e->dst = dst;
    e->inlet = inlet;
    e->graph = nullptr;
    linklist_append(out, e);
    linklist_append(in, e);
    return e;
}

KIV_EXPORT t_multiedge* multinode_connect(t_multinode* src, long outlet, t_multinode* dst, long inlet, void* data,
                                          long flags)
{
    t_multiedge* e = multiedge_new(src, outlet, dst, inlet, data, flags);
    if (e) {
        ++src->numout;
        ++dst->numin;
    }
    return e;
}

// Unlinks the first edge found between the two ports and returns it without freeing it, so the
// caller has to deal with it. Of several parallel edges, one call removes one.
KIV_EXPORT t_multiedge* multinode_disconnect(t_multinode* src, long outlet, t_multinode* dst, long inlet)
{
    if (!src || !dst)
        return nullptr;
    t_linklist* out = port_list(src->outputs, src->outputcount, outlet);
    if (!out)
        return nullptr;
    for (t_atom_long i = 0, n = linklist_getsize(out); i < n; ++i) {
        auto* e = static_cast<t_multiedge*>(linklist_getindex(out, i));
        if (e->dst == dst && e->inlet == inlet) {
            linklist_chuckobject(out, e);
            if (t_linklist* in = port_list(dst->inputs, dst->inputcount, inlet))
                linklist_chuckobject(in, e);
            --src->numout;
            --dst->numin;
            return e;
        }
    }
    return nullptr;
}

// The edge stays in the list of the node passed in; with a null node it leaves both lists. The
// numout and numin counts are not adjusted here, nor is the edge freed.
KIV_EXPORT void multiedge_disconnect(t_multiedge* edge, t_multinode* node)
{
    if (!edge)
        return;
    if (edge->src && edge->src != node)
        if (t_linklist* out = port_list(edge->src->outputs, edge->src->outputcount, edge->outlet))
            linklist_chuckobject(out, edge);
    if (edge->dst && edge->dst != node)
        if (t_linklist* in = port_list(edge->dst->inputs, edge->dst->inputcount, edge->inlet))
            linklist_chuckobject(in, edge);
}

KIV_EXPORT t_kiv_err multinode_resizeio(t_multinode* node, long inputs, long outputs)
{
    if (!node)
        return -1;
    // Port arrays that cannot be made leave the node without those ports.
    t_linklist** in = make_lists(inputs);
    t_linklist** out = make_lists(outputs);
    // A port array that is null drops the count to 0, so the code below disconnects every edge on
    // that side.
    inputs = in ? inputs : 0;
    outputs = out ? outputs : 0;
    // Edges of dropped ports would be left in the neighbours' lists: disconnect them first.
    if (inputs < node->inputcount)
        drop_lists(node->inputs, inputs, node->inputcount);
    if (outputs < node->outputcount)
        drop_lists(node->outputs, outputs, node->outputcount);
    // Lists keep their index when moved, so the outlet and inlet stored in the surviving edges
    // remain right.
    carry_lists(in, inputs, node->inputs, node->inputcount);
    carry_lists(out, outputs, node->outputs, node->outputcount);
    // Only the arrays go: each old list has been either moved to the new array or dropped.
    sysmem_freeptr(node->inputs);
    sysmem_freeptr(node->outputs);
    node->inputs = in;
    node->outputs = out;
    node->inputcount = inputs;
    node->outputcount = outputs;
    return -1;
}
