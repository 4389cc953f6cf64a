// Loading a generated patcher file of 10,000 boxes in a chain (one cord each) and freeing it,
// with the memory it takes at its peak; and the round trip of the same patcher through its
// JSON text (write, then read back).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_tempdir.h"
#include "classes/method_call.h"
#include "kiv/dictionary.h"
#include "kiv/jbox.h"
#include "kiv/jloading.h"
#include "kiv/jpatcher.h"
#include "kiv/jsort.h"
#include "kiv/json.h"
#include "kiv/kernel.h"
#include "kiv/linklist.h"
#include "kiv/objects.h"
#include "kiv/outlet.h"
#include "kiv/path.h"
#include "kiv/sysmem.h"

namespace {

using kiv::objects::as_method;

constexpr int kBoxes = 10000;

// A box with one inlet (itself) and one outlet.
struct chainbox {
    t_jbox b;
};

void* chainbox_new(symbol* s, t_atom_long argc, atom* argv)
{
    auto x = static_cast<chainbox*>(object_alloc(class_findbyname(gensym("box"), s)));
    jbox_new(&x->b, JBOX_DRAWFIRSTIN, argc, argv);
    x->b.b_firstin = reinterpret_cast<object*>(x);
    outlet_new(x, nullptr);
    jbox_ready(&x->b);
    return x;
}

void chainbox_free(chainbox* x)
{
    jbox_free(&x->b);
}

std::string chain_document()
{
    std::string s = "{\n\t\"patcher\" : {\n\t\t\"fileversion\" : 1,\n\t\t\"rect\" : [ 34.0, 87.0, 640.0, 480.0 ],\n";
    s += "\t\t\"boxes\" : [\n";
    for (int i = 1; i <= kBoxes; ++i) {
        const std::string id = std::to_string(i);
        s += "\t\t\t{ \"box\" : { \"id\" : \"obj-" + id + "\", \"kivclass\" : \"bench_chainbox\", ";
        s += "\"numinlets\" : 1, \"numoutlets\" : 1, \"text\" : \"+ 1\", \"patching_rect\" : [ " +
             std::to_string(20 + i % 600) + ".0, " + std::to_string(20 + i % 400) + ".0, 40.0, 22.0 ] } }";
        s += i < kBoxes ? ",\n" : "\n";
    }
    s += "\t\t],\n\t\t\"lines\" : [\n";
    for (int i = 1; i < kBoxes; ++i) {
        s += "\t\t\t{ \"patchline\" : { \"source\" : [ \"obj-" + std::to_string(i) +
             "\", 0 ], \"destination\" : [ \"obj-" + std::to_string(i + 1) + "\", 0 ] } }";
        s += i + 1 < kBoxes ? ",\n" : "\n";
    }
    s += "\t\t]\n\t}\n}\n";
    return s;
}

// The layers started once, the box class registered and the file written to a folder of its own.
struct Fixture {
    std::string dir;
    short path = 0;
    std::string text;

    Fixture()
    {
        kiv_core_init(6);
        kiv_patcher_init();
        kiv_objects_init();
        kivclass* c = class_new("bench_chainbox", as_method(&chainbox_new), as_method(&chainbox_free),
                                sizeof(chainbox), nullptr, atomtype_gimme, 0);
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        class_register(gensym("box"), c);
        dir = bench_temp_folder("kiv_bench_load_");
        text = chain_document();
        std::ofstream(std::filesystem::path(dir) / "chain.kivpat") << text;
        char name[MAX_FILENAME_CHARS];
        path_frompathname(dir.c_str(), &path, name);
    }
    ~Fixture()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Resident and peak resident memory of this process in kB; writing 5 to clear_refs starts the
// peak afresh.
long status_kb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string want = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, want.size(), want) == 0)
            return std::strtol(line.c_str() + want.size(), nullptr, 10);
    return 0;
}

void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_PatcherLoadFree(benchmark::State& state)
{
    Fixture& f = fixture();
    // One measured load for the peak: memory taken above what the process held before.
    reset_peak();
    const long before = status_kb("VmRSS");
    void* first = fileload("chain.kivpat", f.path);
    if (!first || linklist_getsize(static_cast<t_jpatcher*>(first)->lines) != kBoxes - 1) {
        state.SkipWithError("the chain did not load");
        return;
    }
    object_free(first);
    state.counters["peak_MB"] = static_cast<double>(status_kb("VmHWM") - before) / 1024.0;
    for (auto _ : state) {
        void* p = fileload("chain.kivpat", f.path);
        benchmark::DoNotOptimize(p);
        object_free(p);
    }
}
BENCHMARK(BM_PatcherLoadFree)->Unit(benchmark::kMillisecond);

// The loaded chain written to JSON text (ordered, as saving does) and read back as a patcher.
void BM_PatcherWriteRead(benchmark::State& state)
{
    Fixture& f = fixture();
    auto* p = static_cast<t_jpatcher*>(fileload("chain.kivpat", f.path));
    if (!p) {
        state.SkipWithError("the chain did not load");
        return;
    }
    for (auto _ : state) {
        t_dictionary* d = dictionary_new();
        jpatcher_appendtodictionary(p, d);
        jpatcher_sortdictionary(d);
        t_handle h = nullptr;
        dictionary_serializeblob(d, &h);
        object_free(d);
        void* back = h ? jpatcher_load_frombuffer("chain.kivpat", 0, *h, sysmem_handlesize(h), 0, nullptr) : nullptr;
        if (!back) {
            state.SkipWithError("the written text did not load");
            break;
        }
        object_free(back);
        sysmem_freehandle(h);
    }
    object_free(p);
}
BENCHMARK(BM_PatcherWriteRead)->Unit(benchmark::kMillisecond);

}  // namespace
