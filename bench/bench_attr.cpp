// Attribute access by name: object_attr_setlong + object_attr_getlong on an offset attribute
// (value in the owner) and on a generic attribute (value in the attribute, under its mutex).
#include <benchmark/benchmark.h>

#include <cstddef>

#include "kiv/attr.h"
#include "kiv/kernel.h"

namespace {

struct owner {
    object ob;
    t_atom_long value;
};

kivclass* owner_class()
{
    static kivclass* c = [] {
        linklist_initclass();
        hashtab_initclass();
        attr_init();
        kivclass* k = class_new("bench_attr_owner", nullptr, nullptr, sizeof(owner), nullptr, 0);
        k->attributes = hashtab_new(101);
        hashtab_store(k->attributes, gensym("offset"),
                      attr_offset_new("offset", gensym("long"), 0, nullptr, nullptr, offsetof(owner, value)));
        hashtab_store(k->attributes, gensym("generic"), attribute_new("generic", gensym("long"), 0, nullptr, nullptr));
        hashtab_readonly(k->attributes, 1);  // as class tables are once set up
        return k;
    }();
    return c;
}

void set_get(benchmark::State& state, const char* name)
{
    void* x = object_alloc(owner_class());
    symbol* s = gensym(name);
    t_atom_long i = 0;
    for (auto _ : state) {
        object_attr_setlong(x, s, ++i);
        benchmark::DoNotOptimize(object_attr_getlong(x, s));
    }
    freeobject(x);
}

void BM_AttrSetGetOffset(benchmark::State& state)
{
    set_get(state, "offset");
}
BENCHMARK(BM_AttrSetGetOffset);

void BM_AttrSetGetGeneric(benchmark::State& state)
{
    set_get(state, "generic");
}
BENCHMARK(BM_AttrSetGetGeneric);

}  // namespace
