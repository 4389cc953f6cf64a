// Dictionary under concurrent readers and writers (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "test_dictionary_support.h"
#include "test_json_support.h"

namespace {

using namespace kiv::test;

std::vector<symbol*> make_keys(int n)
{
    std::vector<symbol*> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(gensym(("thread_key_" + std::to_string(i)).c_str()));
    return keys;
}

void run_all(std::vector<std::thread>& threads)
{
    for (std::thread& t : threads)
        t.join();
}

// Ends the run when a task does not finish: a deadlock cannot be recovered from.
void finishes_or_exit(std::future<void>& task, const char* what)
{
    if (task.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    task.get();
}

// One thread takes the lock of b, held by a, and a moment later reads a, while `other` runs on
// a second thread; both must finish.
void read_holder_holding_nested(t_dictionary* a, t_dictionary* b, const std::function<void()>& other,
                                const char* other_what)
{
    std::promise<void> b_locked;
    auto holder = std::async(std::launch::async, [&] {
        dictionary_transaction_lock(b);
        b_locked.set_value();
        // Lets the other thread reach b.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        t_atom_long n = 0;
        dictionary_getlong(a, S("n"), &n);
        dictionary_transaction_unlock(b);
    });
    b_locked.get_future().wait();
    auto second = std::async(std::launch::async, other);
    finishes_or_exit(holder, "reading the holder while holding the lock of a dictionary it holds");
    finishes_or_exit(second, other_what);
}

// A holds B under "b". One thread holds B's lock and then reads A while another takes B out of
// A, which frees B: the freeing thread waits for B's lock, and must not hold A's meanwhile.
TEST(DictionaryThreads, TakingANestedDictionaryOutLetsItsLockHolderReachTheHolder)
{
    const struct {
        const char* name;
        std::function<void(t_dictionary*)> take_out;
    } cases[] = {
        {"delete", [](t_dictionary* a) { dictionary_deleteentry(a, S("b")); }},
        {"replace", [](t_dictionary* a) { dictionary_appendlong(a, S("b"), 0); }},
        {"clear", [](t_dictionary* a) { dictionary_clear(a); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dict a = make_dict();
        t_dictionary* b = dictionary_new();
        dictionary_appendlong(a.get(), S("n"), 7);
        ASSERT_EQ(dictionary_appenddictionary(a.get(), S("b"), reinterpret_cast<object*>(b)), 0);
        read_holder_holding_nested(a.get(), b, [&] { c.take_out(a.get()); }, "taking B out of A");
        object* gone = nullptr;
        EXPECT_NE(dictionary_getdictionary(a.get(), S("b"), &gone), 0);
    }
}

// A holds an array of a string and B. One thread holds B's lock and then reads A while another
// copies or writes A: the copy clones the string under A's lock and must not take B's then.
TEST(DictionaryThreads, CopiesOfAnArrayOfTextAndADictionaryLetItsLockHolderReachTheHolder)
{
    const struct {
        const char* name;
        std::function<void(t_dictionary*)> read;
    } cases[] = {
        {"clone", [](t_dictionary* a) { object_free(dictionary_clone(a)); }},
        {"copy",
         [](t_dictionary* a) {
             Dict to = make_dict();
             dictionary_copy_to_existing(a, to.get());
         }},
        {"json", [](t_dictionary* a) { write_object(a); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dict a = make_dict();
        t_dictionary* b = dictionary_new();
        dictionary_appendlong(a.get(), S("n"), 7);
        atom list[2] = {A(static_cast<void*>(string_new("two words"))), A(static_cast<void*>(b))};
        ASSERT_EQ(dictionary_appendatoms(a.get(), S("list"), 2, list), 0);
        read_holder_holding_nested(a.get(), b, [&] { c.read(a.get()); }, "reading A");
    }
}

// An object whose clone runs the test's hook once.
struct hooked {
    object ob;
};

std::function<void()>& clone_hook()
{
    static std::function<void()> hook;
    return hook;
}

hooked* hooked_clone(hooked*);

kivclass* hooked_class()
{
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("test_dict_hooked", nullptr, nullptr, sizeof(hooked), nullptr, 0);
        class_addmethod(k, as_method(&hooked_clone), "object_clone", atomtype_cant, 0);
        return k;
    }();
    return c;
}

hooked* hooked_clone(hooked*)
{
    if (auto hook = std::exchange(clone_hook(), nullptr))
        hook();
    return static_cast<hooked*>(object_alloc(hooked_class()));
}

// C is copied on one thread, which reaches an array in an array of C with no lock held, while
// another takes C out of its holder: the free of C waits for the copy, as for C's lock.
TEST(DictionaryThreads, AFreeWaitsForTheCopiesReadingTheDictionary)
{
    Dict holder = make_dict();
    t_dictionary* c = dictionary_new();
    atom inner = A(static_cast<void*>(object_alloc(hooked_class())));
    t_atomarray* arr = atomarray_new(1, &inner);
    atomarray_flags(arr, ATOMARRAY_FLAG_OWNS_OBJECTS);
    atom outer = A(static_cast<void*>(arr));
    ASSERT_EQ(dictionary_appendatoms(c, S("list"), 1, &outer), 0);
    t_dictionary* z = dictionary_new();
    dictionary_appendlong(z, S("y"), 2);
    dictionary_appenddictionary(c, S("z"), reinterpret_cast<object*>(z));
    dictionary_appenddictionary(holder.get(), S("c"), reinterpret_cast<object*>(c));
    std::future<void> taker;
    clone_hook() = [&] {
        taker = std::async(std::launch::async, [&] { dictionary_deleteentry(holder.get(), S("c")); });
        // Long enough for the free to end, unless it waits.
        taker.wait_for(std::chrono::milliseconds(200));
    };
    Dict copy(dictionary_clone(c));
    ASSERT_TRUE(copy);
    finishes_or_exit(taker, "taking C out of its holder");
    object* zc = nullptr;
    ASSERT_EQ(dictionary_getdictionary(copy.get(), S("z"), &zc), 0);
    t_atom_long y = 0;
    EXPECT_EQ(dictionary_getlong(reinterpret_cast<t_dictionary*>(zc), S("y"), &y), 0);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(dictionary_hasentry(holder.get(), S("c")), 0);
}

// One thread replaces the nested values of a dictionary, turns their strings into symbols and
// removes them, while another clones the dictionary and writes it as JSON: what is let go of
// during a copy or a write waits for it.
TEST(DictionaryThreads, CopiesAndWritesOutliveTheNestedValuesLetGo)
{
    Dict d = make_dict();
    auto fill = [&d](int i) {
        t_dictionary* inner = dictionary_new();
        dictionary_appendstring(inner, S("s"), "two words");
        t_dictionary* leaf = dictionary_new();
        dictionary_appendlong(leaf, S("n"), i);
        atom list[3] = {A(t_atom_long{i}), A(static_cast<void*>(string_new("x y"))), A(static_cast<void*>(leaf))};
        dictionary_appendatoms(inner, S("list"), 3, list);
        dictionary_appenddictionary(d.get(), S("inner"), reinterpret_cast<object*>(inner));
    };
    fill(0);
    std::atomic<bool> reading{false};
    std::atomic<bool> done{false};
    std::thread changer([&] {
        // Changes start once the copies do, so that they overlap on a loaded machine too.
        while (!reading)
            std::this_thread::yield();
        for (int i = 1; i <= 300; ++i) {
            fill(i);
            object* inner = nullptr;
            if (dictionary_getdictionary(d.get(), S("inner"), &inner) == 0) {
                auto in = reinterpret_cast<t_dictionary*>(inner);
                symbol* s = nullptr;
                dictionary_getsym(in, S("s"), &s);
                long ac = 0;
                atom* av = nullptr;
                dictionary_getatoms(in, S("list"), &ac, &av);
                dictionary_deleteentry_ex(in, S("list"), 2);
            }
            if (i % 7 == 0)
                dictionary_deleteentry(d.get(), S("inner"));
            if (i % 11 == 0)
                dictionary_clear(d.get());
        }
        done = true;
    });
    int rounds = 0;
    reading = true;
    do {
        object_free(dictionary_clone(d.get()));
        kiv::test::Parsed back;
        kiv::test::parse(kiv::test::write_object(d.get()), back);
        EXPECT_NE(back.dict(), nullptr) << back.error;
        if (back.value.a_type == atomtype_object)
            freeobject(back.value.a_w.w_obj);
        ++rounds;
    } while (!done);
    changer.join();
    EXPECT_GT(rounds, 0);
}

TEST(DictionaryThreads, ReadersAndWritersShareOneDictionary)
{
    const std::vector<symbol*> keys = make_keys(16);
    Dict d = make_dict();
    constexpr int kRounds = 400;
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                symbol* k = keys[(i * 7 + w) % keys.size()];
                switch (i % 5) {
                case 0:
                    dictionary_appendlong(d.get(), k, i);
                    break;
                case 1: {
                    atom list[3] = {A(t_atom_long{i}), A(t_atom_long{w}), A(1.5)};
                    dictionary_appendatoms(d.get(), k, 3, list);
                    break;
                }
                case 2:
                    dictionary_appendstring(d.get(), k, "text");
                    break;
                case 3:
                    dictionary_deleteentry_ex(d.get(), k, i % 2);
                    break;
                default: {
                    t_dictionary* inner = dictionary_new();
                    dictionary_appendlong(inner, k, w);
                    dictionary_appenddictionary(d.get(), k, reinterpret_cast<object*>(inner));
                    break;
                }
                }
            }
        });
    }
    std::atomic<long> reads{0};
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&, r] {
            for (int i = 0; i < kRounds; ++i) {
                symbol* k = keys[(i * 3 + r) % keys.size()];
                t_atom_long v = 0;
                symbol* s = nullptr;
                long n = 0;
                atom* av = nullptr;
                dictionary_getlong(d.get(), k, &v);
                dictionary_getsym(d.get(), k, &s);  // converts strings in place
                if (dictionary_copyatoms(d.get(), k, &n, &av) == 0)
                    sysmem_freeptr(av);
                long kc = 0;
                symbol** ks = nullptr;
                dictionary_getkeys_ordered(d.get(), &kc, &ks);
                dictionary_freekeys(d.get(), kc, ks);
                if (i % 50 == 0)
                    object_free(dictionary_clone(d.get()));
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::yield();
            dictionary_clear(d.get());
        }
    });
    run_all(threads);
    EXPECT_EQ(reads.load(), 3 * kRounds);
    // The table and the entry list still agree.
    long kc = 0;
    symbol** ks = nullptr;
    ASSERT_EQ(dictionary_getkeys_ordered(d.get(), &kc, &ks), 0);
    EXPECT_EQ(kc, dictionary_getentrycount(d.get()));
    for (long i = 0; i < kc; ++i)
        EXPECT_EQ(dictionary_hasentry(d.get(), ks[i]), 1);
    dictionary_freekeys(d.get(), kc, ks);
}

TEST(DictionaryThreads, TransactionsGroupChangesEvenWithLockingOff)
{
    Dict d = make_dict();
    dictionary_appendlong(d.get(), gensym("count"), 0);
    dictionary_readonly(d.get(), 1);
    constexpr int kThreads = 4;
    constexpr int kAdds = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kAdds; ++i) {
                dictionary_transaction_lock(d.get());
                t_atom_long v = 0;
                dictionary_getlong(d.get(), gensym("count"), &v);
                dictionary_appendlong(d.get(), gensym("count"), v + 1);
                dictionary_transaction_unlock(d.get());
            }
        });
    }
    run_all(threads);
    t_atom_long v = 0;
    dictionary_getlong(d.get(), gensym("count"), &v);
    EXPECT_EQ(v, kThreads * kAdds);
}

TEST(DictionaryThreads, ReadOnlyDictionariesServeManyReaders)
{
    const std::vector<symbol*> keys = make_keys(64);
    Dict d = make_dict();
    for (size_t i = 0; i < keys.size(); ++i)
        dictionary_appendlong(d.get(), keys[i], static_cast<t_atom_long>(i));
    dictionary_readonly(d.get(), 1);
    std::atomic<t_atom_long> total{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < 4; ++r) {
        threads.emplace_back([&] {
            t_atom_long sum = 0;
            for (symbol* k : keys) {
                t_atom_long v = 0;
                dictionary_getlong(d.get(), k, &v);
                sum += v;
            }
            total.fetch_add(sum);
        });
    }
    run_all(threads);
    EXPECT_EQ(total.load(), 4 * (63 * 64 / 2));
}

// A dictionary read from JSON takes no lock: several threads copy and write it at once, each
// ending its reading of the same nested dictionaries.
TEST(DictionaryThreads, ReadOnlyDictionariesAreCopiedAndWrittenOnSeveralThreads)
{
    const char text[] = R"({ "a" : { "b" : { "c" : 1 }, "list" : [ 1, { "d" : "two words" } ] }, "e" : "x" })";
    Dict d(dictionary_fromjson(text));
    ASSERT_TRUE(d);
    const std::string expected = write_object(d.get());
    std::vector<std::thread> threads;
    std::atomic<int> differing{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                Dict copy(dictionary_clone(d.get()));
                if (!copy || write_object(copy.get()) != expected || write_object(d.get()) != expected)
                    ++differing;
            }
        });
    run_all(threads);
    EXPECT_EQ(differing.load(), 0);
}

TEST(DictionaryThreads, ReadersOfAReadOnlyDictionaryMakeOneTable)
{
    // No table yet, so the first readers that need one race to make it; past the scanned count
    // the others look keys up through the key index meanwhile.
    for (int round = 0; round < 40; ++round) {
        const std::vector<symbol*> keys = make_keys(round % 2 ? 40 : 5);
        Dict d = make_dict();
        for (size_t i = 0; i < keys.size(); ++i)
            dictionary_appendlong(d.get(), keys[i], static_cast<t_atom_long>(i));
        dictionary_readonly(d.get(), 1);
        ASSERT_EQ(kiv::data::made_table(d.get()), nullptr);
        constexpr int kReaders = 4;
        std::vector<t_hashtab*> seen(kReaders, nullptr);
        std::vector<long> counts(kReaders, 0);
        std::vector<std::thread> threads;
        for (int r = 0; r < kReaders; ++r) {
            threads.emplace_back([&, r] {
                for (symbol* k : keys)
                    EXPECT_EQ(dictionary_hasentry(d.get(), k), 1);
                symbol** got = nullptr;
                dictionary_getkeys(d.get(), &counts[static_cast<size_t>(r)], &got);
                dictionary_freekeys(d.get(), counts[static_cast<size_t>(r)], got);
                seen[static_cast<size_t>(r)] = kiv::data::made_table(d.get());
            });
        }
        run_all(threads);
        for (int r = 0; r < kReaders; ++r) {
            EXPECT_EQ(counts[static_cast<size_t>(r)], static_cast<long>(keys.size()));
            EXPECT_EQ(seen[static_cast<size_t>(r)], seen[0]);
        }
        EXPECT_NE(seen[0], nullptr);
    }
}

}  // namespace
