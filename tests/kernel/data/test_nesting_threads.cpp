// Stores of dictionaries and atom arrays into each other from several threads: no hang, and no
// pair of crossed stores that both succeed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"
#include "test_dictionary_support.h"

namespace {

using kiv::test::A;
using kiv::test::S;

// Runs the bodies on threads of their own; a run that has not ended after a minute ends the
// program with a failure, so that a hang is reported instead of waited for.
void run_with_watchdog(const char* what, std::vector<std::function<void()>> bodies)
{
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread runner([&bodies, &finished] {
        std::vector<std::thread> threads;
        for (auto& b : bodies)
            threads.emplace_back(b);
        for (auto& t : threads)
            t.join();
        finished.set_value();
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "%s: threads still running after 60 s (hung)\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    runner.join();
}

// Two threads at the same point before each step.
class Rendezvous {
public:
    void arrive()
    {
        std::unique_lock<std::mutex> lk(m_);
        const int round = round_;
        if (++waiting_ == 2) {
            waiting_ = 0;
            ++round_;
            cv_.notify_all();
            return;
        }
        cv_.wait(lk, [&] { return round_ != round; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int waiting_ = 0;
    int round_ = 0;
};

TEST(NestingThreads, CrossedStoresUnderEachOthersTransactionLocksFinish)
{
    // Each thread holds one dictionary's transaction lock and stores a value that holds the
    // dictionary the other thread has locked.
    constexpr int kRounds = 200;
    t_dictionary* a = dictionary_new();
    t_dictionary* b = dictionary_new();
    t_dictionary* holds_a = dictionary_new();
    t_dictionary* holds_b = dictionary_new();
    ASSERT_EQ(dictionary_appendobject_flags(holds_a, S("a"), reinterpret_cast<object*>(a), DICTIONARY_FLAG_REFERENCE),
              0);
    ASSERT_EQ(dictionary_appendobject_flags(holds_b, S("b"), reinterpret_cast<object*>(b), DICTIONARY_FLAG_REFERENCE),
              0);
    t_dictionary* target1 = dictionary_new();
    t_dictionary* target2 = dictionary_new();
    Rendezvous meet;
    auto body = [&meet](t_dictionary* locked, t_dictionary* value, t_dictionary* target) {
        return [=, &meet] {
            for (int i = 0; i < kRounds; ++i) {
                dictionary_transaction_lock(locked);
                meet.arrive();
                EXPECT_EQ(dictionary_appendobject_flags(target, S("v"), reinterpret_cast<object*>(value),
                                                        DICTIONARY_FLAG_REFERENCE),
                          0);
                dictionary_transaction_unlock(locked);
                meet.arrive();
            }
        };
    };
    run_with_watchdog("crossed stores", {body(a, holds_b, target1), body(b, holds_a, target2)});
    for (t_dictionary* d : {target1, target2, holds_a, holds_b, a, b})
        object_free(d);
}

// How the value goes into the holder: a dictionary by key, an atom array by appending.
enum class kind { dictionary, array };

void* make(kind k)
{
    if (k == kind::dictionary)
        return dictionary_new();
    t_atomarray* x = atomarray_new(0, nullptr);
    atomarray_flags(x, ATOMARRAY_FLAG_OWNS_OBJECTS | ATOMARRAY_FLAG_LOCKED);
    return x;
}

bool store(void* holder, kind holder_kind, void* value)
{
    if (holder_kind == kind::dictionary)
        return dictionary_appendobject(static_cast<t_dictionary*>(holder), S("k"), static_cast<object*>(value)) == 0;
    atom a = A(value);
    return atomarray_appendatom(static_cast<t_atomarray*>(holder), &a) == 0;
}

// Takes value back out of holder without freeing it.
void take_back(void* holder, kind holder_kind)
{
    if (holder_kind == kind::dictionary)
        dictionary_chuckentry(static_cast<t_dictionary*>(holder), S("k"));
    else
        atomarray_chuckindex(static_cast<t_atomarray*>(holder), 0);
}

struct CrossCase {
    const char* name;
    kind first;
    kind second;
};

class CrossedStores : public ::testing::TestWithParam<CrossCase> {};

TEST_P(CrossedStores, NeverBothSucceed)
{
    const CrossCase& c = GetParam();
    constexpr int kRounds = 3000;
    Rendezvous meet;
    std::vector<void*> x(kRounds), y(kRounds);
    std::vector<char> x_in_y(kRounds), y_in_x(kRounds);
    for (int i = 0; i < kRounds; ++i) {
        x[i] = make(c.first);
        y[i] = make(c.second);
    }
    kiv::test::LogCapture log;
    run_with_watchdog("crossed stores",
                      {[&] {
                           for (int i = 0; i < kRounds; ++i) {
                               meet.arrive();
                               x_in_y[i] = store(y[i], c.second, x[i]);
                           }
                       },
                       [&] {
                           for (int i = 0; i < kRounds; ++i) {
                               meet.arrive();
                               y_in_x[i] = store(x[i], c.first, y[i]);
                           }
                       }});
    int both = 0, one = 0;
    for (int i = 0; i < kRounds; ++i) {
        if (x_in_y[i] && y_in_x[i]) {
            ++both;
            take_back(x[i], c.first);  // breaks the loop so that both can be freed
            object_free(y[i]);
        } else {
            one += x_in_y[i] != y_in_x[i];
            object_free(x_in_y[i] ? y[i] : x[i]);
            if (!x_in_y[i] && !y_in_x[i])
                object_free(y[i]);
        }
    }
    EXPECT_EQ(both, 0);
    EXPECT_EQ(one, kRounds);
}

// Clones a container into another of its kind.
t_kiv_err clone_into(void* from, void* to, kind k)
{
    if (k == kind::dictionary)
        return dictionary_clone_to_existing(static_cast<t_dictionary*>(from), static_cast<t_dictionary*>(to));
    return atomarray_clone_to_existing(static_cast<t_atomarray*>(from), static_cast<t_atomarray*>(to));
}

class CopiesBothWays : public ::testing::TestWithParam<kind> {};

// Two containers, each holding a dictionary, cloned into each other at once: neither copy waits
// for the other.
TEST_P(CopiesBothWays, Finish)
{
    const kind k = GetParam();
    void* a = make(k);
    void* b = make(k);
    for (void* x : {a, b}) {
        t_dictionary* inner = dictionary_new();
        dictionary_appendlong(inner, S("leaf"), 1);
        ASSERT_TRUE(store(x, k, inner));
    }
    constexpr int kRounds = 300;
    auto copy = [k](void* from, void* to) {
        return [=] {
            for (int i = 0; i < kRounds; ++i)
                EXPECT_EQ(clone_into(from, to, k), 0);
        };
    };
    run_with_watchdog("copies both ways", {copy(a, b), copy(b, a)});
    for (void* x : {a, b}) {
        if (k == kind::dictionary)
            EXPECT_EQ(dictionary_getentrycount(static_cast<t_dictionary*>(x)), 1);
        else
            EXPECT_EQ(atomarray_getsize(static_cast<t_atomarray*>(x)), 1);
        object_free(x);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopiesBothWays, ::testing::Values(kind::dictionary, kind::array),
                         [](const auto& info) { return std::string(info.param == kind::dictionary ? "Dictionaries" : "Arrays"); });

INSTANTIATE_TEST_SUITE_P(Kinds, CrossedStores,
                         ::testing::Values(CrossCase{"Dictionaries", kind::dictionary, kind::dictionary},
                                           CrossCase{"DictionaryAndArray", kind::dictionary, kind::array},
                                           CrossCase{"Arrays", kind::array, kind::array}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
