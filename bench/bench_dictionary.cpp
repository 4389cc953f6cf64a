// Dictionary: storing and reading integers on small and large dictionaries, and cloning a
// three-level document.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kiv/dictionary.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace {

// Measures filling a dictionary, overwriting and reading single entries, and cloning a nested one.
// Keys are interned by make_keys before the timed loops, so making symbols does not count. The
// integer benchmarks take their key and slot counts from the registered arguments, while the clone
// benchmark works on the fixed tree of make_document. Freeing is kept out of the results, either
// by pausing the timer or by doing it after the loop.
std::vector<symbol*> make_keys(const char* prefix, int n)
{
    std::vector<symbol*> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(gensym((prefix + std::to_string(i)).c_str()));
    return keys;
}

// range(0) keys in a dictionary of range(1) hash slots (0: the default 59).

// Builds a dictionary from empty, once per iteration.
void BM_DictionaryAppendLongNewKeys(benchmark::State& state)
{
    const std::vector<symbol*> keys = make_keys("bench_dict_", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Creating the dictionary is timed along with the appends; only the freeing below is
        // paused.
        t_dictionary* d = dictionary_new_hashsize(state.range(1));
        for (size_t i = 0; i < keys.size(); ++i)
            dictionary_appendlong(d, keys[i], static_cast<t_atom_long>(i));
        state.PauseTiming();
        object_free(d);
        state.ResumeTiming();
    }
    // One iteration stores all the keys, so the item rate is per append and can be compared
    // between sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Replaces the value of a present key.
void BM_DictionaryAppendLongReplace(benchmark::State& state)
{
    const std::vector<symbol*> keys = make_keys("bench_dict_", static_cast<int>(state.range(0)));
    t_dictionary* d = dictionary_new_hashsize(state.range(1));
    // Stores every key beforehand, so that each timed append meets an existing entry and the
    // dictionary keeps its size.
    for (symbol* k : keys)
        dictionary_appendlong(d, k, 0);
    size_t i = 0;
    for (auto _ : state) {
        dictionary_appendlong(d, keys[i], static_cast<t_atom_long>(i));
        // Goes round the keys in order, one per iteration, so that the accesses spread over the
        // whole table.
        if (++i == keys.size())
            i = 0;
    }
    object_free(d);
}

// Reads a present key.
void BM_DictionaryGetLong(benchmark::State& state)
{
    const std::vector<symbol*> keys = make_keys("bench_dict_", static_cast<int>(state.range(0)));
    t_dictionary* d = dictionary_new_hashsize(state.range(1));
    // Filling happens before the timed loop, and each key in the loop is one stored here, so a
    // failed lookup is not measured.
    for (size_t i = 0; i < keys.size(); ++i)
        dictionary_appendlong(d, keys[i], static_cast<t_atom_long>(i));
    size_t i = 0;
    for (auto _ : state) {
        t_atom_long v;
        benchmark::DoNotOptimize(dictionary_getlong(d, keys[i], &v));
        // Keeps the compiler from dropping the value that was read, not just the returned status.
        benchmark::DoNotOptimize(v);
        if (++i == keys.size())
            i = 0;
    }
    object_free(d);
}

// The arguments set the load per slot: 10 keys in 59 slots is under one, 10,000 in 59 is about
// 169, and 10,000 in 10,007 is about one.
BENCHMARK(BM_DictionaryAppendLongNewKeys)->Args({10, 0})->Args({10000, 0})->Args({10000, 10007});
BENCHMARK(BM_DictionaryAppendLongReplace)->Args({10, 0})->Args({10000, 0})->Args({10000, 10007});
BENCHMARK(BM_DictionaryGetLong)->Args({10, 0})->Args({10000, 0})->Args({10000, 10007});

// Ten dictionaries of ten dictionaries of ten integers: 1,000 leaf entries on three levels.
t_dictionary* make_document()
{
    // The same ten symbols serve as keys on all three levels. The tree has 1 + 10 + 100 = 111
    // dictionaries, with the integers only in the lowest 100.
    const std::vector<symbol*> keys = make_keys("bench_doc_", 10);
    t_dictionary* top = dictionary_new();
    for (symbol* a : keys) {
        t_dictionary* mid = dictionary_new();
        for (symbol* b : keys) {
            t_dictionary* leaf = dictionary_new();
            for (size_t i = 0; i < keys.size(); ++i)
                dictionary_appendlong(leaf, keys[i], static_cast<t_atom_long>(i));
            // The leaf is filled before it is attached, and from then on it is reached through its
            // parent; callers free the top alone.
            dictionary_appenddictionary(mid, b, reinterpret_cast<object*>(leaf));
        }
        dictionary_appenddictionary(top, a, reinterpret_cast<object*>(mid));
    }
    return top;
}

void BM_DictionaryClone3Levels1000(benchmark::State& state)
{
    // Every iteration clones this same document, which is freed only after the last copy is gone.
    t_dictionary* doc = make_document();
    for (auto _ : state) {
        t_dictionary* copy = dictionary_clone(doc);
        benchmark::DoNotOptimize(copy);
        // Taking a copy apart also walks the whole tree, so it is left out of the clone time.
        state.PauseTiming();
        object_free(copy);
        state.ResumeTiming();
    }
    object_free(doc);
}

BENCHMARK(BM_DictionaryClone3Levels1000)->Unit(benchmark::kMicrosecond);

}  // namespace
