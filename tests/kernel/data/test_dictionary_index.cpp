// The key index beside a dictionary's table: lookups against a model under adds, removals and
// growth, and dictionaries of many keys keeping the slot order their table gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/dictionary_index.h"
#include "test_dictionary_support.h"

namespace {

using namespace kiv::test;
using kiv::data::key_index;

symbol* index_key(int i)
{
    return S(("index_key_" + std::to_string(i)).c_str());
}

// Random adds and removals over a few thousand keys: runs wrap the end of the slots, grow the
// index and close up after removals; every key must answer as the model says.
TEST(DictionaryKeyIndex, AnswersAsAMapUnderAddsAndRemovals)
{
    constexpr int kKeys = 3000;
    std::vector<t_dictionary_entry> entries(kKeys);
    for (int i = 0; i < kKeys; ++i)
        entries[i].key = index_key(i);
    std::unique_ptr<key_index> index = key_index::make(0);
    ASSERT_TRUE(index);
    std::map<symbol*, t_dictionary_entry*> model;
    std::mt19937 rng(7);
    for (int round = 0; round < 40000; ++round) {
        t_dictionary_entry& e = entries[rng() % kKeys];
        if (model.count(e.key)) {
            index->remove(e.key);
            model.erase(e.key);
        } else {
            ASSERT_TRUE(index->add(&e));
            model[e.key] = &e;
        }
        if (round % 4000 == 0 || round > 39000) {
            for (t_dictionary_entry& probe : entries) {
                auto it = model.find(probe.key);
                ASSERT_EQ(index->find(probe.key), it == model.end() ? nullptr : it->second) << round;
            }
        }
    }
}

// The insertion-ordered keys sorted by slot (stable), as a table of `slots` slots lists them.
std::vector<std::string> slot_order(const std::vector<symbol*>& inserted, t_atom_long slots)
{
    std::vector<symbol*> keys = inserted;
    std::stable_sort(keys.begin(), keys.end(), [slots](symbol* a, symbol* b) {
        return reinterpret_cast<std::uintptr_t>(a) % slots < reinterpret_cast<std::uintptr_t>(b) % slots;
    });
    std::vector<std::string> out;
    for (symbol* k : keys)
        out.push_back(k->name);
    return out;
}

std::vector<std::string> listed_keys(t_dictionary* d)
{
    long n = 0;
    symbol** keys = nullptr;
    EXPECT_EQ(dictionary_getkeys(d, &n, &keys), 0);
    std::vector<std::string> out;
    for (long i = 0; i < n; ++i)
        out.push_back(keys[i]->name);
    dictionary_freekeys(d, n, keys);
    return out;
}

void remove_every_third(t_dictionary_entry* e, void* arg)
{
    if (e->value.a_w.w_long % 3 == 0)
        dictionary_deleteentry(static_cast<t_dictionary*>(arg), e->key);
}

// Default-sized and sized dictionaries of many keys through stores, replacements, removals (also
// during a walk), chucks and a clear: values, absent keys and the slot order all stay right.
TEST(DictionaryKeyIndex, ManyKeysKeepValuesAndSlotOrder)
{
    constexpr int kKeys = 2000;
    for (t_atom_long slots : {t_atom_long{0}, t_atom_long{10007}}) {
        Dict d = make_dict(slots);
        t_atom_long slotcount = kiv::data::dictionary_slotcount(d.get());
        std::vector<symbol*> order;
        std::map<symbol*, t_atom_long> model;
        auto store = [&](int i, t_atom_long v) {
            ASSERT_EQ(dictionary_appendlong(d.get(), index_key(i), v), 0);
            if (!model.count(index_key(i)))
                order.push_back(index_key(i));
            model[index_key(i)] = v;
        };
        auto forget = [&](symbol* k) {
            model.erase(k);
            order.erase(std::find(order.begin(), order.end(), k));
        };
        auto check = [&](const char* where) {
            for (int i = 0; i < kKeys + 10; ++i) {
                t_atom_long v = -1;
                auto it = model.find(index_key(i));
                ASSERT_EQ(dictionary_getlong(d.get(), index_key(i), &v), it == model.end() ? -1 : 0) << where << " " << i;
                if (it != model.end()) {
                    ASSERT_EQ(v, it->second) << where << " " << i;
                }
            }
            EXPECT_EQ(dictionary_getentrycount(d.get()), static_cast<t_atom_long>(model.size())) << where;
            EXPECT_EQ(listed_keys(d.get()), slot_order(order, slotcount)) << where;
            EXPECT_EQ(kiv::data::dictionary_slotcount(d.get()), slotcount) << where;
        };
        for (int i = 0; i < kKeys; ++i)
            store(i, i);
        check("stored");
        for (int i = 0; i < kKeys; i += 7)
            store(i, -i);
        check("replaced");
        for (int i = 100; i < 900; ++i) {
            ASSERT_EQ(dictionary_deleteentry(d.get(), index_key(i)), 0) << i;
            forget(index_key(i));
        }
        for (int i = 1000; i < 1100; ++i) {
            ASSERT_EQ(dictionary_chuckentry(d.get(), index_key(i)), 0) << i;
            forget(index_key(i));
        }
        check("removed");
        dictionary_funall(d.get(), remove_every_third, d.get());
        for (auto it = model.begin(); it != model.end();) {
            symbol* k = it->first;
            ++it;
            if (model[k] % 3 == 0)
                forget(k);
        }
        check("removed during a walk");
        for (int i = 100; i < 600; ++i)
            store(i, i + 1);
        check("stored again");
        ASSERT_EQ(dictionary_clear(d.get()), 0);
        model.clear();
        order.clear();
        slotcount = kiv::data::dictionary_slotcount(d.get());  // a clear goes back to the default
        check("cleared");
        for (int i = 0; i < 300; ++i)
            store(i, 2 * i);
        check("stored after the clear");
    }
}

// Writers adding and removing keys past the index threshold, readers looking keys up and a
// clear, all at once: afterwards every listed key answers and the counts agree.
TEST(DictionaryKeyIndex, ReadersAndWritersOfManyKeys)
{
    constexpr int kKeys = 400;
    Dict d = make_dict();
    for (int i = 0; i < kKeys; ++i)
        ASSERT_EQ(dictionary_appendlong(d.get(), index_key(i), i), 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                symbol* k = index_key((i * 13 + w * 200) % (2 * kKeys));
                if (i % 3 == 0)
                    dictionary_deleteentry(d.get(), k);
                else
                    dictionary_appendlong(d.get(), k, i);
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&, r] {
            for (int i = 0; i < 4000; ++i) {
                t_atom_long v = 0;
                dictionary_getlong(d.get(), index_key((i * 7 + r) % (2 * kKeys)), &v);
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::yield();
            dictionary_clear(d.get());
        }
    });
    for (std::thread& t : threads)
        t.join();
    long kc = 0;
    symbol** ks = nullptr;
    ASSERT_EQ(dictionary_getkeys_ordered(d.get(), &kc, &ks), 0);
    EXPECT_EQ(kc, dictionary_getentrycount(d.get()));
    for (long i = 0; i < kc; ++i)
        EXPECT_EQ(dictionary_hasentry(d.get(), ks[i]), 1) << ks[i]->name;
    dictionary_freekeys(d.get(), kc, ks);
    int present = 0;
    for (int i = 0; i < 2 * kKeys; ++i)
        present += static_cast<int>(dictionary_hasentry(d.get(), index_key(i)));
    EXPECT_EQ(present, kc);
}

}  // namespace
