// The registry's hot paths: object_notify to 1, 200 and 2,000 attached clients, and
// object_findregistered of a registered name.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/registry.h"
#include "classes/method_call.h"

namespace {

// Defines a small class whose instances count the notifications they receive, then times two
// registry calls on them. For notification, a server is registered under a namespace and name, and
// the clients attach through that same pair, not through the server's pointer, so registration
// comes first. The lookup benchmark registers one object and asks for it repeatedly.
struct listener {
    object ob;
    void* obex;
    t_atom_long heard;
};

void* listener_notify(listener* x, symbol*, symbol*, void*, void*)
{
    ++x->heard;
    return nullptr;
}

kivclass* listener_class()
{
    // The benchmark library can call a benchmark function several times, so the static keeps the
    // class from being made and registered again.
    static kivclass* c = [] {
        linklist_initclass();
        hashtab_initclass();
        kivclass* k = class_new("bench_listener", nullptr, nullptr, sizeof(listener), nullptr, 0);
        // Tells the class where the obex field lies; taking it with offsetof keeps it right if the
        // struct changes.
        class_obexoffset_set(k, offsetof(listener, obex));
        class_addmethod(k, kiv::objects::as_method(&listener_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

void BM_ObjectNotify(benchmark::State& state)
{
    const auto clients = static_cast<std::size_t>(state.range(0));
    symbol* ns = gensym("bench_registry");
    // The client count is part of the name, as in "server200", so each size has its own
    // registration.
    symbol* name = gensym(("server" + std::to_string(clients)).c_str());
    void* server = object_alloc(listener_class());
    object_register(ns, name, server);
    std::vector<void*> attached;
    for (std::size_t i = 0; i < clients; ++i) {
        void* c = object_alloc(listener_class());
        object_attach(ns, name, c);
        attached.push_back(c);
    }
    symbol* msg = gensym("attr_modified");
    for (auto _ : state)
        benchmark::DoNotOptimize(object_notify(server, msg, nullptr));
    // Items are client notifications: one iteration with 200 clients counts as 200.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(clients));
    for (void* c : attached)
        freeobject(c);
    freeobject(server);
}
BENCHMARK(BM_ObjectNotify)->Arg(1)->Arg(200)->Arg(2000);

void BM_FindRegisteredHit(benchmark::State& state)
{
    symbol* ns = gensym("bench_registry");
    symbol* name = gensym("findme");
    void* x = object_alloc(listener_class());
    object_register(ns, name, x);
    // Both symbols are made before the loop, so the time excludes gensym.
    for (auto _ : state)
        benchmark::DoNotOptimize(object_findregistered(ns, name));
    freeobject(x);
}
BENCHMARK(BM_FindRegisteredHit);

}  // namespace
