// Patcher domains: the graph per patcher and domain, its nodes, and the mirroring of cords.
#include <map>
#include <utility>

#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/object.h"
#include "kiv/obex.h"
#include "kiv/patcherdomain.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::patcher {
namespace {

// One graph per patcher and domain; a graph goes with its last node.
std::map<std::pair<object*, symbol*>, t_multigraph*>& graphs()
{
    // Built on the first call, so it is ready however early a domain box is created. The map holds
    // plain pointers, and patcherdomain_node_free releases the graphs.
    static std::map<std::pair<object*, symbol*>, t_multigraph*> g;
    return g;
}

// The owner's patcher: its "#P" entry, set once the patcher holds it; before that the box's
// own patcher, or the patcher that is making it.
object* patcher_of(object* owner)
{
    void* p = nullptr;
    if (object_obex_lookup(owner, gensym("#P"), &p) == 0 && p)
        return static_cast<object*>(p);
    kivclass* c = object_class(owner);
    // The patcher is asked for just from classes flagged as boxes, since owners of other classes
    // need not be laid out like one.
    if (c && (c->flags & CLASS_FLAG_BOX))
        if (object* q = jbox_get_patcher(owner))
            return q;
    // The binding of "#P" holds the patcher while a box is being made; script_new sets it for the
    // length of its message.
    return static_cast<object*>(gensym("#P")->binding);
}

void* arg(long n)
{
    // Widened to pointer size because object_method passes its arguments untyped, and a narrower
    // integer could be read wrongly on the other side.
    return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

symbol* domain_of(object* x, long isoutlet, long index)
{
    return static_cast<symbol*>(object_method(x, gensym("patcherdomain_getdomain"), arg(isoutlet), arg(index)));
}

t_multinode* node_of(object* x, symbol* domain, long isoutlet, long index)
{
    return static_cast<t_multinode*>(
        object_method(x, gensym("patcherdomain_getmultinode"), domain, arg(isoutlet), arg(index)));
}

void sort_outlet(t_multinode* node, long outlet)
{
    // The outlet is checked against the node's own count, which may differ from the box's. Lists
    // with fewer than two cords need no sorting.
    if (outlet >= 0 && outlet < node->outputcount && node->outputs[outlet] &&
        linklist_getsize(node->outputs[outlet]) > 1)
        linklist_sort(node->outputs[outlet], &patcherdomain_patchline_cmpfn);
}

}  // namespace
}  // namespace kiv::patcher

using namespace kiv::patcher;

extern "C" {

t_multigraph* patcherdomain_graph_get(object* patcher, symbol* domain)
{
    auto it = graphs().find({patcher, domain});
    // A lookup through find does not add an empty entry, as the map's index operator would.
    return it == graphs().end() ? nullptr : it->second;
}

t_multinode* patcherdomain_node_new(object* owner, symbol* domain, long inputs, long outputs, t_multigraph** graph)
{
    // Cleared first, so the caller sees a null graph on each failing path.
    if (graph)
        *graph = nullptr;
    t_multinode* node = multinode_new(inputs, outputs, owner, MULTIGRAPH_NOTOWNED);
    if (!node)
        return nullptr;
    object* patcher = patcher_of(owner);
    t_multigraph* g = patcherdomain_graph_get(patcher, domain);
    if (!g) {
        g = multigraph_new(domain, 0);
        if (!g) {
            // The node has not joined a graph yet and would be lost if it were not freed here.
            object_free(node);
            return nullptr;
        }
        // Registered under patcher and domain, so the next node with the same pair joins this
        // graph instead of making another.
        graphs()[{patcher, domain}] = g;
    }
    multigraph_add(g, node);
    if (graph)
        *graph = g;
    return node;
}

t_kiv_err patcherdomain_node_free(object* owner, symbol* domain, t_multinode* node)
{
    object* patcher = patcher_of(owner);
    if (t_multigraph* g = patcherdomain_graph_get(patcher, domain); g && node) {
        // A result of 0 is taken to mean that the graph has no nodes left. Its entry is erased
        // before the graph is freed, so the map does not keep a dangling pointer.
        if (multigraph_remove(g, node) == 0) {
            graphs().erase({patcher, domain});
            object_free(g);
        }
    }
    // The node is freed even when no graph was found, and after its removal when there was one, so
    // the graph does not refer to freed memory.
    if (node)
        object_free(node);
    return 0;
}

t_atom_long patcherdomain_simple_connectionaccept(object* src, object* dst, long outlet, long inlet)
{
    if (!src || !dst)
        return 0;
    // The source outlet decides the domain and the destination is asked for its node in that same
    // domain. A box with no node there is refused.
    symbol* domain = domain_of(src, 1, outlet);
    t_multinode* from = node_of(src, domain, 1, outlet);
    t_multinode* to = from ? node_of(dst, domain, 0, inlet) : nullptr;
    // A cord is refused when the destination already leads back to the source. With A feeding B, a
    // cord from B to A fails because A has B as a descendant.
    return from && to && !multinode_hasdescendant(to, from) ? 1 : 0;
}

t_kiv_err patcherdomain_simple_patchlineupdate(object* x, object* line, long type, object* src, long outlet,
                                               object* dst, long inlet)
{
    // Acts just for the source end of the cord, so one that is announced to both of its boxes is
    // mirrored once.
    if (!x || x != src || !dst)
        return 0;
    symbol* domain = domain_of(src, 1, outlet);
    auto* g = static_cast<t_multigraph*>(object_method(src, gensym("patcherdomain_getmultigraph"), domain));
    t_multinode* from = node_of(src, domain, 1, outlet);
    t_multinode* to = node_of(dst, domain, 0, inlet);
    if (!g || !from || !to)
        return 0;
    switch (type) {
    // Type 0 removes the cord from the graph, 1 adds it and 2 sorts the outlet's cords again.
    case 0:
        multigraph_disconnect(g, from, outlet, to, inlet);
        return 0;
    case 1: {
        // A node without inputs has nothing to connect to, so inlet 0 is refused before the graph
        // is touched.
        if (inlet == 0 && to->inputcount == 0)
            return -1;
        // The graph can still refuse the cord, and each failure is reported as a loop. The error
        // is passed back so that the caller learns the cord was not mirrored.
        if (t_kiv_err err = multigraph_connect(g, from, outlet, to, inlet, line, MULTIGRAPH_NOTOWNED); err != 0) {
            object_error(x, "infinite loop connecting outlet %ld to (%s) inlet %ld", outlet,
                         object_classname(dst)->name, inlet);
            return err;
        }
        // The new cord has to be sorted in, as the order within an outlet follows the positions of
        // the cords' ends.
        sort_outlet(from, outlet);
        return 0;
    }
    case 2:
        sort_outlet(from, outlet);
        return 0;
    default:
        return 0;
    }
}

t_atom_long patcherdomain_patchline_cmpfn(void* a, void* b)
{
    double ax = 0, ay = 0, bx = 0, by = 0;
    jpatchline_get_endpoint(static_cast<object*>(static_cast<t_multiedge*>(a)->data), &ax, &ay);
    jpatchline_get_endpoint(static_cast<object*>(static_cast<t_multiedge*>(b)->data), &bx, &by);
    // Gives 1 when a ends at a larger x, or at the same x and no smaller y. An end at (200, 50)
    // compared with (100, 80) gives 1, since y counts only when x is equal; the reverse gives 0.
    return ax > bx || (ax == bx && ay >= by) ? 1 : 0;
}

}  // extern "C"
