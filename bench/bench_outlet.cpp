// Outlet delivery: an int through a typed outlet to 1, 8 and 64 receivers, a three-atom
// message to a typed method, and a chain of 1,000 objects each sending to the next.
#include <benchmark/benchmark.h>

#include <vector>

#include "kiv/kernel.h"
#include "kiv/outlet.h"
#include "classes/method_call.h"

namespace {

using kiv::objects::as_method;

struct node {
    object ob;
    void* out;
    t_atom_long sum;
};

void* node_int(node* x, t_atom_long v)
{
    x->sum += v;
    return nullptr;
}

void* node_chain(node* x, t_atom_long v)
{
    x->sum += v;
    if (x->out)
        outlet_int(x->out, v);
    return nullptr;
}

void* node_three(node* x, t_atom_long a, t_atom_long b, t_atom_long c)
{
    x->sum += a + b + c;
    return nullptr;
}

kivclass* node_class()
{
    static kivclass* c = [] {
        linklist_initclass();
        hashtab_initclass();
        kivclass* k = class_new("bench_outlet_node", nullptr, nullptr, sizeof(node), nullptr, 0);
        class_addmethod(k, as_method(&node_int), "int", atomtype_long, 0);
        class_addmethod(k, as_method(&node_three), "three", atomtype_long, atomtype_long, atomtype_long, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Nodes whose "int" method passes the value on out of their own outlet.
kivclass* chain_class()
{
    static kivclass* c = [] {
        node_class();
        kivclass* k = class_new("bench_outlet_chain", nullptr, nullptr, sizeof(node), nullptr, 0);
        class_addmethod(k, as_method(&node_chain), "int", atomtype_long, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

node* make_node(kivclass* c = node_class())
{
    return static_cast<node*>(object_alloc(c));
}

void BM_OutletIntTyped(benchmark::State& state)
{
    const int receivers = static_cast<int>(state.range(0));
    node* sender = make_node();
    void* out = outlet_new(sender, "int");
    std::vector<node*> nodes;
    for (int i = 0; i < receivers; ++i) {
        nodes.push_back(make_node());
        outlet_add(out, nodes.back());
    }
    t_atom_long v = 0;
    for (auto _ : state)
        outlet_int(out, ++v);
    benchmark::DoNotOptimize(nodes.front()->sum);
    // Items are deliveries: the time per item is the cost per receiver.
    state.SetItemsProcessed(state.iterations() * receivers);
    freeobject(sender);
    for (node* n : nodes)
        freeobject(n);
}
BENCHMARK(BM_OutletIntTyped)->Arg(1)->Arg(8)->Arg(64);

void BM_OutletAnythingThreeAtoms(benchmark::State& state)
{
    node* sender = make_node();
    void* out = outlet_new(sender, nullptr);
    node* r = make_node();
    outlet_add(out, r);
    atom av[3];
    atom_setlong(&av[0], 1);
    atom_setlong(&av[1], 2);
    atom_setlong(&av[2], 3);
    symbol* s = gensym("three");
    for (auto _ : state)
        outlet_anything(out, s, 3, av);
    benchmark::DoNotOptimize(r->sum);
    freeobject(sender);
    freeobject(r);
}
BENCHMARK(BM_OutletAnythingThreeAtoms);

void BM_OutletChain1000(benchmark::State& state)
{
    constexpr int kDepth = 1000;
    std::vector<node*> nodes;
    for (int i = 0; i < kDepth; ++i)
        nodes.push_back(make_node(chain_class()));
    for (int i = 0; i + 1 < kDepth; ++i) {
        nodes[i]->out = outlet_new(nodes[i], "int");
        outlet_add(nodes[i]->out, nodes[i + 1]);
    }
    node* head = make_node();
    void* out = outlet_new(head, "int");
    outlet_add(out, nodes[0]);
    for (auto _ : state)
        outlet_int(out, 1);
    benchmark::DoNotOptimize(nodes.back()->sum);
    state.SetItemsProcessed(state.iterations() * kDepth);
    freeobject(head);
    for (node* n : nodes)
        freeobject(n);
}
BENCHMARK(BM_OutletChain1000);

// The least a delivery can cost on this machine, for reading the rows above: one int through
// a list of one connection to a function pointer, with a nesting counter and nothing else.
struct bare_connection {
    bare_connection* next;
    void* receiver;
    void* (*fn)(void*, t_atom_long);
};
thread_local t_atom_long t_bare_depth = 0;

[[gnu::noinline]] void bare_send(bare_connection* connections, t_atom_long v)
{
    ++t_bare_depth;
    for (bare_connection* c = connections; c; c = c->next)
        c->fn(c->receiver, v);
    --t_bare_depth;
}

void BM_BareDeliveryFloor(benchmark::State& state)
{
    node* r = make_node();
    bare_connection c{nullptr, r, [](void* x, t_atom_long v) { return node_int(static_cast<node*>(x), v); }};
    t_atom_long v = 0;
    for (auto _ : state)
        bare_send(&c, ++v);
    benchmark::DoNotOptimize(r->sum);
    freeobject(r);
}
BENCHMARK(BM_BareDeliveryFloor);

}  // namespace
