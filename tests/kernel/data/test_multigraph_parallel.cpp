// The parallel iterator over random graphs: every node runs once per run, after all its feeders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <vector>

#include "kiv/core.h"
#include "kiv/multigraph.h"

namespace {

// Runs a parallel iterator over random acyclic graphs, with the checks split between the callback
// and the test body. Each node points to a Slot holding its index, and visit gets the shared Tally
// as data. It finds the feeders' counts through their slots, adds a fault for a count other than
// 1, and then raises its own. The test reads counts and faults after each execute and zeroes the
// counts before the next pass.
struct Tally {
    std::vector<std::atomic<int>> count;
    std::atomic<int> faults{0};
    explicit Tally(std::size_t n) : count(n) {}
};

struct Slot {
    Tally* run;
    int index;
};

void visit(t_sysparallel_worker*, t_multinode* node, void* data)
{
    auto* run = static_cast<Tally*>(data);
    const auto* self = static_cast<Slot*>(node->data);
    for (t_atom_long i = 0; i < node->inputcount; ++i)
        for (t_atom_long j = 0; j < linklist_getsize(node->inputs[i]); ++j) {
            const auto* e = static_cast<t_multiedge*>(linklist_getindex(node->inputs[i], j));
            // A feeder that has not run reads 0 and one that ran twice reads 2; both count as
            // faults.
            if (run->count[static_cast<Slot*>(e->src->data)->index].load() != 1)
                run->faults.fetch_add(1);
        }
    // Raised last, so a node that starts before this one is done still reads 0 here.
    run->count[self->index].fetch_add(1);
}

TEST(MultigraphParallel, RandomGraphsRunEveryNodeOnceAfterItsFeeders)
{
    ASSERT_EQ(kiv_core_init(0), 0);
    std::mt19937 rng(4821);
    for (int graph_no = 0; graph_no < 1000; ++graph_no) {
        const int n = 1 + static_cast<int>(rng() % 24);
        t_multigraph* g = multigraph_new(nullptr, 0);
        std::vector<Slot> slots(n);
        std::vector<t_multinode*> nodes(n);
        // Nodes added in a shuffled order; edges only from lower to higher index.
        std::vector<int> order(n);
        for (int i = 0; i < n; ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        for (int i : order) {
            // Only the address of the slot is stored. The slot is filled before the first execute,
            // and the vector must not be resized while nodes point into it.
            nodes[i] = multinode_new(3, 3, &slots[i], MULTIGRAPH_NOTOWNED);
            multigraph_add(g, nodes[i]);
        }
        const int edges = static_cast<int>(rng() % (2 * n + 1));
        for (int k = 0; k < edges && n > 1; ++k) {
            int a = static_cast<int>(rng() % n), b = static_cast<int>(rng() % n);
            if (a == b)
                continue;
            // Keeps the graph free of cycles: a draw of 5 and 2 becomes an edge from 2 to 5.
            if (a > b)
                std::swap(a, b);
            ASSERT_EQ(multigraph_connect(g, nodes[a], rng() % 3, nodes[b], rng() % 3, nullptr, 0), 0);
        }
        t_multigraph_scheduler* s = multigraph_scheduler_new(g);
        Tally run(n);
        for (int i = 0; i < n; ++i)
            slots[i] = Slot{&run, i};
        t_multigraph_parallel_iterator* it = multigraph_parallel_iterator_new(s, &run, visit, 8, 0);
        ASSERT_NE(it, nullptr);
        // Two runs over one scheduler: the second follows the order of the first.
        for (int pass = 1; pass <= 2; ++pass) {
            ASSERT_EQ(multigraph_parallel_iterator_execute(it), 0);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(run.count[i].load(), 1) << "graph " << graph_no << " node " << i << " pass " << pass;
            ASSERT_EQ(run.faults.load(), 0) << "graph " << graph_no;
            multigraph_scheduler_complete(s);
            for (auto& c : run.count)
                c = 0;
        }
        multigraph_parallel_iterator_free(it);
        object_free(s);
        object_free(g);
    }
}

}  // namespace
