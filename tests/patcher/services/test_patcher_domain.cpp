// Patcher domains: boxes of one family mirror their cords into a graph per patcher that
// refuses loops, orders each outlet's cords right to left and goes with its last node.
#include <gtest/gtest.h>

#include <vector>

#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/patcherdomain.h"
#include "kiv/post.h"
#include "patcher/support/box_fixture.h"

namespace {

using namespace kiv::test;

// A box of the "flow" domain: one node with an input list per inlet and an output list per
// outlet; its cords reach the graph through "patchlineupdate".
struct dbox {
    // Has to be first, since dbox pointers are cast to object and box pointers throughout.
    t_jbox b;
    t_atom_long current;
    t_multinode* node;
    void** inlets;
    void** outlets;
    long nin;
    long nout;
};

symbol* flow()
{
    return gensym("flow");
}

void* dbox_getdomain(dbox*, void*, void*)
{
    return flow();
}

void* dbox_getmultinode(dbox* x, symbol* domain, void*, void*)
{
    // The node belongs to the flow domain alone; asked about another domain, the box answers that
    // it has none.
    return domain == flow() ? x->node : nullptr;
}

void* dbox_getmultigraph(dbox* x, symbol* domain)
{
    // The graph is looked up by patcher and domain, so boxes of this family in the same patcher
    // arrive at the same graph.
    return patcherdomain_graph_get(jbox_get_patcher(reinterpret_cast<object*>(x)), domain);
}

void* dbox_update(dbox* x, object* line, void* type, object* src, void* outlet, object* dst, void* inlet)
{
    // The message passes its numbers inside pointer arguments; this turns them back into longs,
    // and the result travels home as a pointer in the same way.
    auto n = [](void* v) { return static_cast<long>(reinterpret_cast<intptr_t>(v)); };
    return reinterpret_cast<void*>(static_cast<intptr_t>(patcherdomain_simple_patchlineupdate(
        reinterpret_cast<object*>(x), line, n(type), src, n(outlet), dst, n(inlet))));
}

void dbox_free(dbox* x)
{
    // The node leaves the graph first, while the box it was registered with is still whole; the
    // inlets and outlets go after the box.
    patcherdomain_node_free(reinterpret_cast<object*>(x), flow(), x->node);
    jbox_free(&x->b);
    patcherdomain_freeinlets(nullptr, x->inlets);
    patcherdomain_freeoutlets(nullptr, x->outlets);
}

void* dbox_new(symbol*, t_atom_long argc, atom* argv)
{
    auto* x = static_cast<dbox*>(object_alloc(class_findbyname(sym("box"), sym("dbox"))));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    // As a patcher places an object: its patcher and box, which drop the cords of a deleted outlet.
    object_obex_storeflags(x, gensym("#P"), jbox_get_patcher(reinterpret_cast<object*>(x)), 0);
    object_obex_storeflags(x, gensym("#B"), x, 0);
    // The second argument, when there is one, holds the box's dictionary. Without it the box gets
    // one proxy and one outlet.
    t_dictionary* d = argc > 1 ? static_cast<t_dictionary*>(atom_getobj(argv + 1)) : nullptr;
    t_atom_long in = 1, out = 1;
    if (d) {
        dictionary_getlong(d, sym("proxies"), &in);
        dictionary_getlong(d, sym("outlets"), &out);
    }
    // The box's own first inlet isn't a proxy, so one is added: one proxy makes two inlets.
    x->nin = static_cast<long>(in) + 1;
    x->nout = static_cast<long>(out);
    patcherdomain_makeinlets(reinterpret_cast<object*>(x), x->nin, &x->inlets, &x->current);
    patcherdomain_makeoutlets(reinterpret_cast<object*>(x), x->nout, &x->outlets, nullptr);
    jbox_ready(&x->b);
    // Made last, because it needs the box in its patcher and the final numbers of inlets and
    // outlets.
    x->node = patcherdomain_node_new(reinterpret_cast<object*>(x), flow(), x->nin, x->nout, nullptr);
    return x;
}

class PatcherDomain : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        using kiv::objects::as_method;
        if (!class_findbyname(sym("box"), sym("dbox"))) {
            kivclass* c = class_new("dbox", as_method(&dbox_new), as_method(&dbox_free), sizeof(dbox), nullptr,
                                    atomtype_gimme, 0);
            jbox_initclass(c, JBOX_DRAWFIRSTIN);
            class_addmethod(c, as_method(&dbox_getdomain), "patcherdomain_getdomain", atomtype_cant, 0);
            class_addmethod(c, as_method(&dbox_getmultinode), "patcherdomain_getmultinode", atomtype_cant, 0);
            class_addmethod(c, as_method(&dbox_getmultigraph), "patcherdomain_getmultigraph", atomtype_cant, 0);
            class_addmethod(c, as_method(&dbox_update), "patchlineupdate", atomtype_cant, 0);
            class_register(sym("box"), c);
        }
    }
    dbox* dbx(double x, double y, t_atom_long outlets = 1)
    {
        return reinterpret_cast<dbox*>(box({.x = x, .y = y, .proxies = 1, .outlets = outlets, .cls = "dbox"}));
    }
    // A dbox is no tbox: the cast is there for helpers such as cord(), and just the t_jbox at the
    // start of both may be used through it.
    tbox* tb(dbox* d) { return reinterpret_cast<tbox*>(d); }
    object* ob(dbox* d) { return reinterpret_cast<object*>(d); }
    // Null when the patcher has no flow box, which the tests use to see whether the graph is gone.
    t_multigraph* graph() { return patcherdomain_graph_get(reinterpret_cast<object*>(p), flow()); }
};

TEST_F(PatcherDomain, CordsThatCloseALoopAreRefused)
{
    dbox* a = dbx(10, 10);
    dbox* b = dbx(10, 60);
    dbox* c = dbx(10, 110);
    ASSERT_NE(cord(tb(a), 0, tb(b), 0), nullptr);
    ASSERT_NE(cord(tb(b), 0, tb(c), 0), nullptr);
    ASSERT_NE(graph(), nullptr);
    EXPECT_EQ(linklist_getsize(graph()->edges), 2);
    // With a to b to c in place, a second way from a to c is no loop and is accepted, while c back
    // to a would close one.
    EXPECT_EQ(patcherdomain_simple_connectionaccept(ob(a), ob(c), 0, 1), 1);
    EXPECT_EQ(patcherdomain_simple_connectionaccept(ob(c), ob(a), 0, 0), 0);

    console.lines.clear();
    // Type 1 announces a new cord. A nonzero answer refuses it, and the graph must keep its two
    // edges.
    EXPECT_NE(patcherdomain_simple_patchlineupdate(ob(c), nullptr, 1, ob(c), 0, ob(a), 0), 0);
    EXPECT_TRUE(console.posted("infinite loop connecting outlet 0 to (dbox) inlet 0"));
    EXPECT_EQ(linklist_getsize(graph()->edges), 2);
    // Only the cord's source acts; unknown update types do nothing.
    EXPECT_EQ(patcherdomain_simple_patchlineupdate(ob(a), nullptr, 1, ob(c), 0, ob(a), 0), 0);
    EXPECT_EQ(patcherdomain_simple_patchlineupdate(ob(a), nullptr, 7, ob(a), 0, ob(b), 0), 0);
    EXPECT_EQ(linklist_getsize(graph()->edges), 2);
}

// The loop check walks the whole chain between the two boxes; a long one must not exhaust the stack.
TEST_F(PatcherDomain, ALongChainIsCheckedForLoopsWithoutRecursion)
{
    dbox* a = dbx(10, 10);
    dbox* z = dbx(10, 60);
    std::vector<t_multinode*> chain{a->node};
    // These nodes belong to no box and no graph, so the test has to free them itself.
    for (int i = 0; i < 300000; ++i)
        chain.push_back(multinode_new(1, 1, nullptr, MULTIGRAPH_NOTOWNED));
    chain.push_back(z->node);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        ASSERT_NE(multinode_connect(chain[i], 0, chain[i + 1], 0, nullptr, MULTIGRAPH_NOTOWNED), nullptr);
    // The path from a to z is 300001 edges long, and the refusal can be found only by following it
    // to the end.
    EXPECT_EQ(patcherdomain_simple_connectionaccept(ob(z), ob(a), 0, 0), 0);
    EXPECT_EQ(patcherdomain_simple_connectionaccept(ob(a), ob(z), 0, 1), 1);
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        object_free(multinode_disconnect(chain[i], 0, chain[i + 1], 0));
    // The first and last entries are the nodes of a and z, which are freed with their boxes, so
    // the loop leaves them out.
    for (size_t i = 1; i + 1 < chain.size(); ++i)
        object_free(chain[i]);
}

TEST_F(PatcherDomain, AnOutletsEdgesRunRightToLeft)
{
    dbox* src = dbx(10, 10);
    dbox* left = dbx(100, 100);
    dbox* right = dbx(300, 100);
    t_jpatchline* toleft = cord(tb(src), 0, tb(left), 0);
    t_jpatchline* toright = cord(tb(src), 0, tb(right), 0);
    // Gives the cord stored with the first edge of outlet 0, or null if the outlet has no edges.
    auto first = [&] {
        auto* e = static_cast<t_multiedge*>(linklist_getindex(src->node->outputs[0], 0));
        return e ? e->data : nullptr;
    };
    // The box at x = 300 comes before the one at x = 100, though its cord was made second: place
    // decides, not age.
    EXPECT_EQ(first(), toright);
    // Moves the box from x = 300 to x = 50, left of the other one at 100. The type 2 update then
    // sorts the edges again, so the cord to the box at 100 comes first.
    t_rect r{50, 100, 100, 22};
    jbox_set_patching_rect(ob(right), &r);
    patcherdomain_simple_patchlineupdate(ob(src), reinterpret_cast<object*>(toright), 2, ob(src), 0, ob(right), 0);
    EXPECT_EQ(first(), toleft);
}

TEST_F(PatcherDomain, TheLastNodeFreesTheGraph)
{
    dbox* a = dbx(10, 10);
    dbox* b = dbx(10, 60);
    t_multigraph* g = graph();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(linklist_getsize(g->nodes), 2);
    object_free(a);
    // One node is left, so the very same graph must still be in use and not a new one.
    EXPECT_EQ(graph(), g);
    object_free(b);
    EXPECT_EQ(graph(), nullptr);
    // After the graph has gone, a new box starts another that holds just its own node.
    dbox* c = dbx(10, 10);
    ASSERT_NE(graph(), nullptr);
    EXPECT_EQ(linklist_getsize(graph()->nodes), 1);
    object_free(c);
}

TEST_F(PatcherDomain, ShrinkingOutletsDeletesTheirCords)
{
    dbox* a = dbx(10, 10, 3);
    dbox* b = dbx(10, 60);
    for (long o = 0; o < 3; ++o)
        ASSERT_NE(cord(tb(a), o, tb(b), 0), nullptr);
    void* keep = a->outlets[0];
    EXPECT_EQ(outlet_nth(a, 0), keep);
    // Takes the new count and the old one, 1 and 3 here. The box's own nout isn't passed, so the
    // caller has to update it on the next line.
    patcherdomain_outlets_resize(ob(a), 1, &a->outlets, 3, nullptr);
    a->nout = 1;
    EXPECT_EQ(a->outlets[0], keep);
    // A null entry follows the last outlet in the array, so it moves to index 1 when one outlet is
    // left.
    EXPECT_EQ(a->outlets[1], nullptr);
    EXPECT_EQ(outlet_nth(a, 1), nullptr);
    // Three cords were made, one per outlet; those of the two removed outlets went with them.
    EXPECT_EQ(linklist_getsize(p->lines), 1);

    // Inlets: the first is the box's own, the proxies follow.
    patcherdomain_inlets_resize(ob(a), 4, &a->inlets, 2);
    // The array holds proxies alone, one fewer than the inlets, and ends in null: four inlets give
    // proxies at 0 to 2 and null at 3, two inlets give one proxy and null at 1.
    ASSERT_NE(a->inlets[2], nullptr);
    EXPECT_EQ(a->inlets[3], nullptr);
    patcherdomain_inlets_resize(ob(a), 2, &a->inlets, 4);
    EXPECT_NE(a->inlets[0], nullptr);
    EXPECT_EQ(a->inlets[1], nullptr);
}

}  // namespace
