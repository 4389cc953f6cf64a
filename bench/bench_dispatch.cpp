// Message dispatch: typed and untyped calls on classes with 10 to 40 methods (the list is
// scanned up to 20 entries and hashed beyond), and a typed call whose atoms all need
// conversion.
#include <benchmark/benchmark.h>

#include <string>

#include "kiv/kernel.h"
#include "classes/method_call.h"

namespace {

struct target {
    object ob;
    t_atom_long sum;
};

void* add_long(target* x, t_atom_long v)
{
    x->sum += v;
    return nullptr;
}

void* add_words(target* x, void* v)
{
    x->sum += reinterpret_cast<t_atom_long>(v);
    return nullptr;
}

void* add_mixed(target* x, t_atom_long a, double b, t_atom_long c)
{
    x->sum += a + static_cast<t_atom_long>(b) + c;
    return nullptr;
}

// A registered class with `methods` typed methods "m0".."m<n-1>" (long), or untyped ones
// "w0".. (cant); the benchmarks call the last one added, the far end of a linear scan. The
// list holds methods + 3 entries: 17 methods are scanned, 18 are hashed.
kivclass* class_with(int methods, bool untyped)
{
    linklist_initclass();
    hashtab_initclass();
    std::string name = "bench_dispatch_";
    name += std::to_string(methods);
    name += untyped ? "_w" : "_t";
    kivclass* c = class_new(name.c_str(), nullptr, nullptr, sizeof(target), nullptr, 0);
    for (int i = 0; i < methods; ++i) {
        std::string sel = untyped ? "w" : "m";
        sel += std::to_string(i);
        if (untyped)
            class_addmethod(c, kiv::objects::as_method(&add_words), sel.c_str(), atomtype_cant, 0);
        else
            class_addmethod(c, kiv::objects::as_method(&add_long), sel.c_str(), atomtype_long, 0);
    }
    class_register(gensym("nobox"), c);
    return c;
}

void BM_ObjectMethodTyped(benchmark::State& state)
{
    const int methods = static_cast<int>(state.range(0));
    kivclass* c = class_with(methods, false);
    auto x = static_cast<target*>(object_alloc(c));
    symbol* s = gensym(std::string("m").append(std::to_string(methods - 1)).c_str());
    atom a;
    atom_setlong(&a, 1);
    for (auto _ : state)
        object_method_typed(x, s, 1, &a, nullptr);
    benchmark::DoNotOptimize(x->sum);
    state.counters["entries"] = static_cast<double>(c->message_count);
    object_free(x);
}
BENCHMARK(BM_ObjectMethodTyped)->Arg(10)->Arg(17)->Arg(18)->Arg(40);

void BM_ObjectMethodImp(benchmark::State& state)
{
    const int methods = static_cast<int>(state.range(0));
    kivclass* c = class_with(methods, true);
    auto x = static_cast<target*>(object_alloc(c));
    symbol* s = gensym(std::string("w").append(std::to_string(methods - 1)).c_str());
    for (auto _ : state)
        object_method_imp(x, s, reinterpret_cast<void*>(1), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
    benchmark::DoNotOptimize(x->sum);
    state.counters["entries"] = static_cast<double>(c->message_count);
    object_free(x);
}
BENCHMARK(BM_ObjectMethodImp)->Arg(10)->Arg(17)->Arg(18)->Arg(40);

// (long, float, long) called with a float, a long and an unset "#1": every atom converted.
void BM_TypedCallConvertingThreeAtoms(benchmark::State& state)
{
    kivclass* c = class_new("bench_dispatch_mixed", nullptr, nullptr, sizeof(target), nullptr, 0);
    class_addmethod(c, kiv::objects::as_method(&add_mixed), "mixed", atomtype_long, atomtype_float, atomtype_long, 0);
    class_register(gensym("nobox"), c);
    auto x = static_cast<target*>(object_alloc(c));
    symbol* s = gensym("mixed");
    atom av[3];
    atom_setfloat(&av[0], 2.75);
    atom_setlong(&av[1], 3);
    atom_setsym(&av[2], gensym("#1"));
    for (auto _ : state)
        typedmess(x, s, 3, av);
    benchmark::DoNotOptimize(x->sum);
    object_free(x);
}
BENCHMARK(BM_TypedCallConvertingThreeAtoms);

}  // namespace
