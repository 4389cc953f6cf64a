// Named sends: an int from a send box to 1 and 8 receive boxes of the same scheduler, each
// cabled to one receiving object (one outlet call per group, no allocation).
#include <benchmark/benchmark.h>

#include <vector>

#include "classes/method_call.h"
#include "kiv/kernel.h"
#include "kiv/objects.h"

namespace {

using kiv::objects::as_method;

// Times an int message from a send box to the sinks wired behind receive boxes. The boxes are tied
// together by one shared name, while each receive's first outlet is connected directly to a sink
// of its own, which adds the value to its sum. All boxes and connections are made before the timed
// loop.
struct sink {
    object ob;
    t_atom_long sum;
};

void sink_int(sink* x, t_atom_long v)
{
    x->sum += v;
}

kivclass* sink_class()
{
    static kivclass* c = [] {
        kiv_core_init(6);
        kiv_objects_init();
        kivclass* k = class_new("bench_through_sink", nullptr, nullptr, sizeof(sink), nullptr, 0);
        class_addmethod(k, as_method(&sink_int), "int", atomtype_long, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

void* make_box(const char* cls, const char* name)
{
    atom a;
    atom_setsym(&a, gensym(name));
    return object_new_typed(gensym("box"), gensym(cls), 1, &a);
}

void BM_SendToReceives(benchmark::State& state)
{
    // Must come before the first make_box: making the sink class also starts the core and object
    // layers.
    kivclass* c = sink_class();
    void* s = make_box("send", "bench_through");
    std::vector<void*> receives;
    std::vector<void*> sinks;
    for (long i = 0; i < state.range(0); ++i) {
        receives.push_back(make_box("receive", "bench_through"));
        sinks.push_back(object_alloc(c));
        outlet_add(outlet_nth(receives.back(), 0), sinks.back());
    }
    atom a;
    atom_setlong(&a, 1);
    symbol* s_int = gensym("int");
    for (auto _ : state)
        typedmess(s, s_int, 1, &a);
    // Items are deliveries, not sends: with 8 receives, one message counts as 8.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Receives go before the sinks, so no outlet is left pointing at a freed sink.
    for (void* r : receives)
        object_free(r);
    for (void* k : sinks)
        object_free(k);
    object_free(s);
}
BENCHMARK(BM_SendToReceives)->Arg(1)->Arg(8);

}  // namespace
