// Comparing dictionaries and atom lists, and the compressed text of a JSON document.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/compression.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// range(0) keys holding an integer, a float and a symbol in turn.
t_dictionary* sample(int n)
{
    t_dictionary* d = dictionary_new();
    for (int i = 0; i < n; ++i) {
        symbol* key = gensym(("bench_cmp_" + std::to_string(i)).c_str());
        if (i % 3 == 0)
            dictionary_appendlong(d, key, i);
        else if (i % 3 == 1)
            dictionary_appendfloat(d, key, i * 0.5);
        else
            dictionary_appendsym(d, key, key);
    }
    return d;
}

void BM_DictionaryCompareEqual(benchmark::State& state)
{
    t_dictionary* a = sample(static_cast<int>(state.range(0)));
    t_dictionary* b = sample(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary_compare(a, b, 0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    object_free(a);
    object_free(b);
}
BENCHMARK(BM_DictionaryCompareEqual)->Arg(10)->Arg(1000);

// Reversed lists of range(0) integers without order: every atom searches the other list.
void BM_AtomsCompareUnordered(benchmark::State& state)
{
    const long n = static_cast<long>(state.range(0));
    std::vector<atom> a(n), b(n);
    for (long i = 0; i < n; ++i) {
        atom_setlong(&a[i], i);
        atom_setlong(&b[n - 1 - i], i);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary_atoms_compare(n, a.data(), n, b.data(), 1));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AtomsCompareUnordered)->Arg(16)->Arg(256);

// Compresses and reads back range(0) bytes of JSON-like text.
void BM_CompressedTextRoundTrip(benchmark::State& state)
{
    std::string json;
    while (json.size() < static_cast<std::size_t>(state.range(0)))
        json += "{\"box\": {\"maxclass\": \"newobj\", \"text\": \"metro " + std::to_string(json.size()) + "\"}},\n";
    t_handle text = sysmem_newhandle(0);
    t_handle back = sysmem_newhandle(0);
    for (auto _ : state) {
        compression_compressjson(json.data(), static_cast<t_atom_long>(json.size()), text);
        compression_decompressjson(*text, static_cast<t_atom_long>(std::strlen(*text)), back);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
    sysmem_freehandle(text);
    sysmem_freehandle(back);
}
BENCHMARK(BM_CompressedTextRoundTrip)->Arg(64 * 1024);

}  // namespace
