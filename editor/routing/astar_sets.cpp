// The open list as a binary heap with stale entries skipped on the way out.
#include <algorithm>

#include "routing/astar_sets.h"

namespace kiv::editor::routing {
namespace {

// Heap order: the entry that comes out first is the greatest.
bool later(const OpenEntry& a, const OpenEntry& b)
{
    return a.F > b.F || (a.F == b.F && a.order < b.order);
}

}  // namespace

void Sets::push(t_astarnode* n, t_atom_long key)
{
    n->order = ++inserted;
    heap.push_back(OpenEntry{n->F, n->order, n});
    std::push_heap(heap.begin(), heap.end(), &later);
    open[key] = n;
}

t_astarnode* Sets::pop()
{
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), &later);
        const OpenEntry e = heap.back();
        heap.pop_back();
        if (e.node->order != e.order)
            continue;
        e.node->order = 0;
        open.erase(cell_key(e.node->x, e.node->y));
        return e.node;
    }
    return nullptr;
}

void Sets::remove_open(t_atom_long key)
{
    auto it = open.find(key);
    if (it == open.end())
        return;
    it->second->order = 0;
    open.erase(it);
}

}  // namespace kiv::editor::routing
