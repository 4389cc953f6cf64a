// Dependency graph: cycle refusal, source and sink lists, dropped ports and freed nodes,
// traversal, dependency order and the run protocol.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "kiv/core.h"
#include "kiv/multigraph.h"

namespace {

// A graph of named nodes (the name is the node's data, not owned).
class Multigraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kiv_core_init(0), 0);
        g = multigraph_new(nullptr, 0);
    }
    void TearDown() override { object_free(g); }

    t_multinode* node(const char* name, long ins = 2, long outs = 2)
    {
        t_multinode* n = multinode_new(ins, outs, const_cast<char*>(name), MULTIGRAPH_NOTOWNED);
        multigraph_add(g, n);
        return n;
    }

    static std::vector<std::string> names(t_linklist* l)
    {
        std::vector<std::string> out;
        for (t_atom_long i = 0; l && i < linklist_getsize(l); ++i)
            out.emplace_back(static_cast<const char*>(static_cast<t_multinode*>(linklist_getindex(l, i))->data));
        return out;
    }

    static std::vector<std::string> chain(t_multigraph* graph)
    {
        t_linklist* l = multigraph_dependency_chain(graph, nullptr);
        std::vector<std::string> out = names(l);
        if (l)
            linklist_chuck(l);
        return out;
    }

    t_multigraph* g = nullptr;
};

TEST_F(Multigraph, ConnectionClosingACycleIsRefused)
{
    t_multinode* a = node("A");
    t_multinode* b = node("B");
    t_multinode* c = node("C");
    EXPECT_EQ(multigraph_connect(g, a, 0, b, 0, nullptr, 0), 0);
    EXPECT_EQ(multigraph_connect(g, b, 0, c, 0, nullptr, 0), 0);
    struct Case {
        t_multinode* src;
        t_multinode* dst;
        long outlet;
        long inlet;
    };
    for (const Case k : {Case{b, a, 0, 0}, Case{c, a, 1, 1}, Case{a, a, 0, 1}, Case{a, b, 5, 0}, Case{a, nullptr, 0, 0},
                         Case{a, c, 0, -1}})
        EXPECT_EQ(multigraph_connect(g, k.src, k.outlet, k.dst, k.inlet, nullptr, 0), -1);
    EXPECT_EQ(linklist_getsize(g->edges), 2);
    EXPECT_EQ(a->numout, 1);
    EXPECT_EQ(b->numin, 1);
    EXPECT_TRUE(multinode_hasdescendant(a, c));
    EXPECT_FALSE(multinode_hasdescendant(c, a));
    EXPECT_EQ(multigraph_connect(g, a, 1, c, 1, nullptr, 0), 0);  // a shortcut closes no cycle
}

TEST_F(Multigraph, SourceAndSinkListsFollowConnections)
{
    t_multinode* a = node("A");
    t_multinode* b = node("B");
    using V = std::vector<std::string>;
    EXPECT_EQ(names(g->sources), (V{"A", "B"}));
    EXPECT_EQ(names(g->sinks), (V{"A", "B"}));
    ASSERT_EQ(multigraph_connect(g, a, 0, b, 1, nullptr, 0), 0);
    EXPECT_EQ(names(g->sources), V{"A"});
    EXPECT_EQ(names(g->sinks), V{"B"});
    EXPECT_EQ(multigraph_disconnect(g, a, 0, b, 0), -1);  // wrong inlet: nothing changes
    EXPECT_EQ(names(g->sinks), V{"B"});
    ASSERT_EQ(multigraph_disconnect(g, a, 0, b, 1), 0);
    EXPECT_EQ(names(g->sources).size(), 2u);
    EXPECT_EQ(names(g->sinks).size(), 2u);
    EXPECT_EQ(linklist_getsize(g->edges), 0);

    ASSERT_EQ(multigraph_connect(g, a, 0, b, 0, nullptr, 0), 0);
    EXPECT_EQ(multigraph_remove(g, b), 1);
    EXPECT_EQ(names(g->sinks), V{"A"});
    EXPECT_EQ(a->numout, 0);
    object_free(b);
}

// Dropping ports and freeing nodes let go of their edges everywhere.
TEST_F(Multigraph, DroppedPortsAndFreedNodesDisconnectTheirEdges)
{
    t_multinode* a = node("A", 0, 2);
    t_multinode* b = node("B", 2, 1);
    t_multinode* c = node("C", 1, 0);
    ASSERT_EQ(multigraph_connect(g, a, 0, b, 0, nullptr, 0), 0);
    ASSERT_EQ(multigraph_connect(g, a, 1, b, 1, nullptr, 0), 0);
    ASSERT_EQ(multigraph_connect(g, b, 0, c, 0, nullptr, 0), 0);

    EXPECT_EQ(multinode_resizeio(b, 1, 1), -1);
    EXPECT_EQ(b->inputcount, 1);
    EXPECT_EQ(b->numin, 1);
    EXPECT_EQ(a->numout, 1);
    EXPECT_EQ(linklist_getsize(a->outputs[1]), 0);
    EXPECT_EQ(linklist_getsize(g->edges), 2);
    EXPECT_EQ(multinode_resizeio(b, 3, 1), -1);  // growing keeps the kept edges
    EXPECT_EQ(linklist_getsize(b->inputs[0]), 1);
    EXPECT_EQ(linklist_getsize(b->inputs[2]), 0);
    // A port count too large for any array leaves the node without those ports.
    const long huge = 1L << 61;
    EXPECT_EQ(multinode_resizeio(b, huge, 1), -1);
    EXPECT_EQ(b->inputcount, 0);
    EXPECT_EQ(a->numout, 0);
    EXPECT_EQ(multinode_resizeio(b, 1, 1), -1);
    t_multinode* giant = multinode_new(huge, huge, nullptr, 0);
    ASSERT_NE(giant, nullptr);
    EXPECT_EQ(giant->inputcount + giant->outputcount, 0);
    object_free(giant);

    object_free(b);
    EXPECT_EQ(linklist_getsize(g->nodes), 2);
    EXPECT_EQ(linklist_getsize(g->edges), 0);
    EXPECT_EQ(linklist_getsize(a->outputs[0]), 0);
    EXPECT_EQ(c->numin, 0);
    EXPECT_EQ(names(g->sinks), (std::vector<std::string>{"C", "A"}));

    // A node outside any graph lets go of its edges too.
    t_multinode* x = multinode_new(0, 1, nullptr, 0);
    t_multinode* y = multinode_new(1, 0, nullptr, 0);
    ASSERT_NE(multinode_connect(x, 0, y, 0, nullptr, 0), nullptr);
    object_free(x);
    EXPECT_EQ(y->numin, 0);
    EXPECT_EQ(linklist_getsize(y->inputs[0]), 0);
    object_free(y);
}

long collect(void* item, void* arg)
{
    static_cast<std::vector<std::string>*>(arg)->emplace_back(static_cast<const char*>(item));
    return 0;
}

TEST_F(Multigraph, ANodeBelongsToOneGraph)
{
    t_multinode* a = node("a");
    t_multigraph* other = multigraph_new(nullptr, 0);
    EXPECT_EQ(multigraph_add(other, a), -1);
    EXPECT_EQ(multigraph_add(g, a), 1);  // adding again to its own graph is harmless
    object_free(other);                  // must not free a node it never took
    EXPECT_EQ(names(g->nodes), std::vector<std::string>{"a"});
    EXPECT_EQ(multigraph_remove(g, a), 0);
    EXPECT_EQ(multigraph_add(other = multigraph_new(nullptr, 0), a), 1);  // free to move once removed
    object_free(other);
}

TEST_F(Multigraph, TraversalFlags)
{
    t_multinode* a = node("A");
    t_multinode* b = node("B");
    t_multinode* c = node("C");
    t_multinode* d = node("D");
    multigraph_connect(g, a, 0, b, 0, nullptr, 0);
    multigraph_connect(g, a, 1, c, 0, nullptr, 0);
    multigraph_connect(g, b, 0, d, 0, nullptr, 0);
    multigraph_connect(g, c, 0, d, 1, nullptr, 0);
    using V = std::vector<std::string>;
    struct Case {
        t_multinode* from;
        long flags;
        V seen;
    };
    const long data = MULTINODE_ITER_DATA;
    const Case cases[] = {
        {a, data, {"B", "D", "C", "D"}},
        {a, data | MULTINODE_ITER_ONCE, {"B", "D", "C"}},
        {a, data | MULTINODE_ITER_NEIGHBOURS, {"B", "C"}},
        {a, data | MULTINODE_ITER_SELF | MULTINODE_ITER_ONCE, {"A", "B", "D", "C"}},
        {d, data | MULTINODE_ITER_INPUTS, {"B", "A", "C", "A"}},
        {d, data, {}},
    };
    for (const Case& k : cases) {
        V seen;
        multinode_iterfun(k.from, k.flags, collect, &seen);
        EXPECT_EQ(seen, k.seen) << k.flags;
    }
}

TEST_F(Multigraph, DependencyChainPutsFeedersFirst)
{
    // The diamond, with its nodes added in two different orders.
    for (const bool reversed : {false, true}) {
        object_free(g);
        g = multigraph_new(nullptr, 0);
        t_multinode* n[4];
        const char* label[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i) {
            const int k = reversed ? 3 - i : i;
            n[k] = node(label[k]);
        }
        multigraph_connect(g, n[0], 0, n[1], 0, nullptr, 0);
        multigraph_connect(g, n[0], 1, n[2], 0, nullptr, 0);
        multigraph_connect(g, n[1], 0, n[3], 0, nullptr, 0);
        multigraph_connect(g, n[2], 0, n[3], 1, nullptr, 0);
        const std::vector<std::string> order = chain(g);
        ASSERT_EQ(order.size(), 4u);
        EXPECT_EQ(order.front(), "A");
        EXPECT_EQ(order.back(), "D");
        t_linklist* up = multinode_dependency_chain(n[1], nullptr);
        EXPECT_EQ(names(up), (std::vector<std::string>{"A", "B"}));
        linklist_chuck(up);
    }

    // A cycle made without the test has no order; the out value names a node on it.
    t_multinode* x = node("X");
    t_multinode* y = node("Y");
    ASSERT_EQ(multigraph_connect_relaxed(g, x, 0, y, 0, nullptr, 0), 0);
    ASSERT_EQ(multigraph_connect_relaxed(g, y, 0, x, 0, nullptr, 0), 0);
    t_multinode* at = nullptr;
    EXPECT_EQ(multigraph_dependency_chain(g, &at), nullptr);
    EXPECT_TRUE(at == x || at == y);
    t_multigraph_scheduler* s = multigraph_scheduler_new(g);
    EXPECT_EQ(multigraph_scheduler_acquire(s), nullptr);
    object_free(s);
}

TEST_F(Multigraph, RunProtocol)
{
    // One node: runs once, then nothing until the run is completed.
    t_multinode* only = node("only");
    t_multigraph_scheduler* s = multigraph_scheduler_new(g);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(multigraph_scheduler_acquire(s), only);
        EXPECT_EQ(multigraph_scheduler_release(s, only), 0);
        EXPECT_EQ(multigraph_scheduler_acquire(s), nullptr);
        EXPECT_EQ(multigraph_scheduler_acquire(s), nullptr);
        multigraph_scheduler_complete(s);
    }
    object_free(s);

    // A node fed twice by one node is ready only once both edges are done.
    t_multinode* b = node("B");
    ASSERT_EQ(multigraph_connect(g, only, 0, b, 0, nullptr, 0), 0);
    ASSERT_EQ(multigraph_connect(g, only, 1, b, 1, nullptr, 0), 0);
    s = multigraph_scheduler_new(g);
    EXPECT_EQ(multigraph_scheduler_acquire(s), only);
    EXPECT_EQ(b->donecount, 0);
    EXPECT_EQ(multigraph_scheduler_release(s, only), 1);
    EXPECT_EQ(b->donecount, 2);
    EXPECT_EQ(multigraph_scheduler_acquire(s), b);
    EXPECT_EQ(multigraph_scheduler_release(s, b), 0);
    EXPECT_EQ(b->donecount, 0);
    EXPECT_EQ(multigraph_scheduler_acquire(s), nullptr);
    object_free(s);
}

// The nodes a worker acquires, one after the other, until acquire gives null; a hang ends the
// program with a failure.
std::vector<std::string> drain(t_multigraph_scheduler* s)
{
    auto run = std::async(std::launch::async, [s] {
        std::vector<std::string> ran;
        while (t_multinode* n = multigraph_scheduler_acquire(s)) {
            ran.emplace_back(static_cast<const char*>(n->data));
            multigraph_scheduler_release(s, n);
        }
        return ran;
    });
    if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "acquire never returned";
        std::_Exit(1);
    }
    return run.get();
}

// Graphs the ready count could get wrong: none of them may leave a worker waiting for ever.
TEST_F(Multigraph, RunsOverOddGraphsEnd)
{
    using V = std::vector<std::string>;
    t_multigraph_scheduler* s = multigraph_scheduler_new(g);  // empty graph
    EXPECT_EQ(drain(s), V{});
    object_free(s);

    // A feeder connected through the graph but never added to it still runs first.
    t_multinode* outside = multinode_new(1, 1, const_cast<char*>("outside"), MULTIGRAPH_NOTOWNED);
    t_multinode* b = node("B");
    ASSERT_EQ(multigraph_connect(g, outside, 0, b, 0, nullptr, 0), 0);
    s = multigraph_scheduler_new(g);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(drain(s), (V{"outside", "B"}));
        multigraph_scheduler_complete(s);
    }
    object_free(s);
    multigraph_disconnect(g, outside, 0, b, 0);
    object_free(outside);
}

}  // namespace
