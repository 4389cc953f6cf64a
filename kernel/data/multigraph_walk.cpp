// Walking the graph: traversal, reachability and dependency order.
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/multigraph_internal.h"

namespace {

struct Walk {
    long flags;
    t_multinode_fun fun;
    void* arg;
    std::unordered_set<void*> seen;

    // Without MULTINODE_ITER_ONCE nothing is recorded: a node reachable along two paths is
    // reported twice, and a cycle is followed round again.
    bool first_time(void* item)
    {
        return !(flags & MULTINODE_ITER_ONCE) || seen.insert(item).second;
    }

    // Depth first, iterative so that long chains cannot exhaust the stack. A break ends the
    // scan of the node whose neighbour answered; the node above it goes on.
    void scan(t_multinode* start)
    {
        // list and index give the next edge to read, so a node resumes where it stopped once the
        // nodes pushed above it are finished.
        struct Frame {
            t_multinode* node;
            t_atom_long list;
            t_atom_long index;
        };
        const bool up = flags & MULTINODE_ITER_INPUTS;
        std::vector<Frame> stack{{start, 0, 0}};
        while (!stack.empty()) {
            // This reference points into the vector, and push_back may move the frames. The index
            // is therefore advanced before the push, and f is not used after it.
            Frame& f = stack.back();
            t_linklist** lists = up ? f.node->inputs : f.node->outputs;
            const t_atom_long count = up ? f.node->inputcount : f.node->outputcount;
            if (f.list >= count) {
                stack.pop_back();
                continue;
            }
            if (f.index >= linklist_getsize(lists[f.list])) {
                ++f.list;
                f.index = 0;
                continue;
            }
            auto* e = static_cast<t_multiedge*>(linklist_getindex(lists[f.list], f.index++));
            t_multinode* next = up ? e->src : e->dst;
            // The ONCE test applies to this item, not to the node. With MULTINODE_ITER_DATA, two
            // nodes sharing a data pointer count as one, and the second is neither reported nor
            // entered.
            void* item = (flags & MULTINODE_ITER_EDGES) ? static_cast<void*>(e)
                         : (flags & MULTINODE_ITER_DATA) ? next->data
                                                         : static_cast<void*>(next);
            if (!first_time(item))
                continue;
            if (fun(item, arg) && (flags & MULTINODE_ITER_BREAK)) {
                stack.pop_back();
                continue;
            }
            // With MULTINODE_ITER_NEIGHBOURS the start's frame stays the only one, so the walk
            // ends after its direct neighbours.
            if (!(flags & MULTINODE_ITER_NEIGHBOURS))
                stack.push_back({next, 0, 0});
        }
    }
};

// Sets the flag on a match and never clears it, because a break ends only one node's scan and
// further items may still arrive here.
long record_target(void* item, void* arg)
{
    auto* target = static_cast<std::pair<void*, bool>*>(arg);
    if (item != target->first)
        return 0;
    target->second = true;
    return 1;
}

// Depth-first upstream walk appending each node after everything that feeds it.
class Order {
public:
    // False on a cycle, with `cycle_at` the node where it closed.
    bool visit(t_multinode* n)
    {
        // Iterative, so deep chains cannot exhaust the stack.
        struct Frame {
            t_multinode* node;
            t_atom_long list;
            t_atom_long index;
        };
        std::vector<Frame> stack;
        // Looking up an unknown node inserts it with mark 0, meaning not met yet. Nodes placed by
        // an earlier visit are skipped, so one Order can take several starting nodes.
        if (mark_[n] == 2)
            return true;
        mark_[n] = 1;
        stack.push_back({n, 0, 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            // All feeders are placed by now, so the node may follow them. For a -> b -> c,
            // visit(c) stacks c, b, a and places a, b, c.
            if (f.list >= f.node->inputcount) {
                mark_[f.node] = 2;
                result_.push_back(f.node);
                stack.pop_back();
                continue;
            }
            t_linklist* l = f.node->inputs[f.list];
            if (f.index >= linklist_getsize(l)) {
                ++f.list;
                f.index = 0;
                continue;
            }
            t_multinode* up = static_cast<t_multiedge*>(linklist_getindex(l, f.index++))->src;
            int& m = mark_[up];
            // A feeder still on the path closes a cycle, a node feeding itself included. The path
            // keeps its marks of 1, so no further visit may be made on this Order.
            if (m == 1) {
                cycle_at = up;
                return false;
            }
            if (m == 0) {
                m = 1;
                stack.push_back({up, 0, 0});
            }
        }
        return true;
    }

    // The list is new but the nodes in it are borrowed; the scheduler lets go of it with
    // linklist_chuck and keeps using the nodes.
    t_linklist* take()
    {
        t_linklist* l = linklist_new();
        for (t_multinode* n : result_)
            linklist_append(l, n);
        return l;
    }

    std::size_t size() const { return result_.size(); }
    t_multinode* cycle_at = nullptr;

private:
    std::unordered_map<t_multinode*, int> mark_;  // 1 on the path, 2 placed
    std::vector<t_multinode*> result_;
};

// On a cycle the partial order is discarded and out receives the node where it closed; on success
// out is set to null.
t_linklist* finish(Order& order, bool ok, t_multinode** out)
{
    if (out)
        *out = ok ? nullptr : order.cycle_at;
    return ok ? order.take() : nullptr;
}

}  // namespace

KIV_EXPORT void multinode_iterfun(t_multinode* node, long flags, t_multinode_fun fun, void* arg)
{
    if (!node || !fun)
        return;
    Walk w{flags, fun, arg, {}};
    // The start is a node, so it is not reported when the callback expects edges.
    if ((flags & MULTINODE_ITER_SELF) && !(flags & MULTINODE_ITER_EDGES)) {
        void* self = (flags & MULTINODE_ITER_DATA) ? node->data : static_cast<void*>(node);
        // Recorded so that a cycle leading back here does not report the start a second time under
        // MULTINODE_ITER_ONCE.
        w.first_time(self);
        if (fun(self, arg) && (flags & MULTINODE_ITER_BREAK))
            return;
    }
    w.scan(node);
}

// Follows outputs only. The node counts as its own descendant just when a cycle leads back to it,
// since MULTINODE_ITER_SELF is not passed.
KIV_EXPORT long multinode_hasdescendant(t_multinode* node, t_multinode* other)
{
    std::pair<void*, bool> target{other, false};
    multinode_iterfun(node, MULTINODE_ITER_ONCE | MULTINODE_ITER_BREAK, record_target, &target);
    return target.second ? 1 : 0;
}

KIV_EXPORT t_linklist* multinode_dependency_chain(t_multinode* node, t_multinode** out)
{
    if (!node)
        return nullptr;
    Order order;
    return finish(order, order.visit(node), out);
}

KIV_EXPORT t_linklist* multigraph_dependency_chain(t_multigraph* g, t_multinode** out)
{
    if (!g)
        return nullptr;
    Order order;
    // The first cycle stops both loops. A graph without nodes gives an empty list, whereas null
    // means a cycle or no graph.
    bool ok = true;
    for (t_atom_long i = 0; ok && i < linklist_getsize(g->sinks); ++i)
        ok = order.visit(static_cast<t_multinode*>(linklist_getindex(g->sinks, i)));
    // Nodes that reach no sink lie on a cycle.
    for (t_atom_long i = 0; ok && i < linklist_getsize(g->nodes); ++i)
        ok = order.visit(static_cast<t_multinode*>(linklist_getindex(g->nodes, i)));
    return finish(order, ok, out);
}
