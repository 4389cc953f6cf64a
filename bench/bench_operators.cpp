// Operator boxes in a chain: 1,000 "+ 1" boxes, each outlet connected to the next box, with
// 1,000 ints sent through the chain per iteration (a million typed deliveries); select and
// route choosing among ten values.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "classes/method_call.h"
#include "kiv/kernel.h"
#include "kiv/objects.h"

namespace {

struct sink {
    object ob;
    t_atom_long sum;
};

void sink_int(sink* x, t_atom_long v)
{
    x->sum += v;
}

void sink_bang(sink* x)
{
    ++x->sum;
}

void start()
{
    static const bool started = [] {
        kiv_core_init(6);
        kiv_objects_init();
        return true;
    }();
    (void)started;
}

sink* new_sink()
{
    static kivclass* c = [] {
        kivclass* k = class_new("bench_operators_sink", nullptr, nullptr, sizeof(sink), nullptr, 0);
        class_addmethod(k, kiv::objects::as_method(&sink_int), "int", atomtype_long, 0);
        class_addmethod(k, kiv::objects::as_method(&sink_bang), "bang", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<sink*>(object_alloc(c));
}

void* new_box(const char* cls, const char* args)
{
    long ac = 0;
    atom* av = nullptr;
    atom_setparse(&ac, &av, args);
    void* x = object_new_typed(gensym("box"), gensym(cls), ac, av);
    sysmem_freeptr(av);
    return x;
}

// An outlet of its own that sends into the box's left inlet, as a cord from another box does.
void* sender_into(void* box)
{
    static kivclass* c = [] {
        kivclass* k = class_new("bench_operators_sender", nullptr, nullptr, sizeof(object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    void* x = object_alloc(c);
    void* out = outlet_new(x, nullptr);
    outlet_add(out, box);
    return out;
}

void BM_PlusChain(benchmark::State& state)
{
    start();
    const int length = 1000;
    std::vector<void*> boxes;
    for (int i = 0; i < length; ++i)
        boxes.push_back(new_box("+", "1"));
    for (int i = 0; i + 1 < length; ++i)
        outlet_add(outlet_nth(boxes[i], 0), boxes[i + 1]);
    sink* end = new_sink();
    outlet_add(outlet_nth(boxes.back(), 0), end);
    void* in = sender_into(boxes.front());
    for (auto _ : state)
        for (t_atom_long v = 0; v < 1000; ++v)
            outlet_int(in, v);
    if (end->sum == 0)
        state.SkipWithError("nothing arrived");
    state.SetItemsProcessed(state.iterations() * 1000 * length);
    for (void* b : boxes)
        object_free(b);
    object_free(end);
}
BENCHMARK(BM_PlusChain)->Unit(benchmark::kMillisecond);

// Ten values, each input matching one of them in turn (the last of the ten half the time).
void BM_TenWay(benchmark::State& state, const char* cls, const char* args)
{
    start();
    void* box = new_box(cls, args);
    sink* end = new_sink();
    for (long n = 0, count = outlet_count(box); n < count; ++n)
        outlet_add(outlet_nth(box, n), end);
    void* in = sender_into(box);
    t_atom_long v = 0;
    for (auto _ : state) {
        outlet_int(in, v);
        v = v == 10 ? 0 : v + 1;
    }
    state.SetItemsProcessed(state.iterations());
    object_free(box);
    object_free(end);
}
BENCHMARK_CAPTURE(BM_TenWay, select, "select", "0 1 2 3 4 5 6 7 8 9");
BENCHMARK_CAPTURE(BM_TenWay, route, "route", "0 1 2 3 4 5 6 7 8 9");

}  // namespace
