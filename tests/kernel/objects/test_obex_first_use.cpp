// An obex made on first use by several threads at once (a class without an obex field keeps
// it in the inlet list): every thread's retain, stored value and queue-purge mark lands on
// the one obex that stays. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "kiv/kernel.h"
#include "kiv/qelem.h"
#include "object_test_support.h"
#include "classes/method_call.h"
#include "objects/obex_internal.h"

using kiv::objects::as_method;

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 1500;

std::atomic<int> g_first_use_frees{0};

void count_first_use_free(void*)
{
    g_first_use_frees.fetch_add(1);
}

void never_called(void*, symbol*, short, atom*) {}

symbol* key_of(int t)
{
    return gensym(("first_use_key_" + std::to_string(t)).c_str());
}

struct FirstUseCase {
    const char* name;
    void (*use)(void* x, int thread);       // run once by each thread on a fresh object
    bool (*kept)(void* x, std::string* why);  // checked after all threads are done
    void (*release)(void* x);               // frees the object
};

bool retains_kept(void* x, std::string* why)
{
    // One release per retain leaves the object alive; the last release frees it.
    for (int t = 0; t < kThreads; ++t)
        object_release(x);
    if (g_first_use_frees.load() != 0) {
        *why = "freed while retained";
        return false;
    }
    return true;
}

bool stores_kept(void* x, std::string* why)
{
    for (int t = 0; t < kThreads; ++t) {
        t_atom_long v = -1;
        if (object_obex_lookuplong(x, key_of(t), &v) != 0 || v != t + 1) {
            *why = "lost the value of thread " + std::to_string(t);
            return false;
        }
    }
    return true;
}

bool purge_mark_kept(void* x, std::string* why)
{
    kiv::objects::obex_info* info = kiv::objects::object_obex_info(x);
    if (!info || !(kiv::objects::obex_flags_get(info) & kiv::objects::OBEX_FLAG_QELEMPURGE)) {
        *why = "lost the queue-purge mark";
        return false;
    }
    return true;
}

const FirstUseCase kCases[] = {
    {"Retains", [](void* x, int) { object_retain(x); }, retains_kept, [](void* x) { object_release(x); }},
    {"Stores", [](void* x, int t) { object_obex_storelong(x, key_of(t), t + 1); }, stores_kept,
     [](void* x) { object_free(x); }},
    // Freeing the target purges the calls still queued for it.
    {"Deferrals", [](void* x, int) { defer_low(x, as_method(&never_called), nullptr, 0, nullptr); },
     purge_mark_kept, [](void* x) { object_free(x); }},
    {"SystemDeferrals",
     [](void* x, int) { defer_sys_low(x, as_method(&never_called), nullptr, 0, nullptr); }, purge_mark_kept,
     [](void* x) { object_free(x); }},
};

void PrintTo(const FirstUseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ObexFirstUse : public ::testing::TestWithParam<FirstUseCase> {};

TEST_P(ObexFirstUse, EveryThreadsUseLandsOnTheOneObex)
{
    const FirstUseCase& c = GetParam();
    kivclass* k = class_new(kiv::test::unique_name("first_use").c_str(), nullptr, as_method(&count_first_use_free),
                            sizeof(object), nullptr, 0);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->obex_offset, 0);

    void* x = nullptr;
    std::atomic<bool> stop{false};
    std::barrier start(kThreads + 1);
    std::barrier done(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (;;) {
                start.arrive_and_wait();
                if (stop.load())
                    return;
                c.use(x, t);
                done.arrive_and_wait();
            }
        });
    }
    int failures = 0;
    std::string why;
    for (int round = 0; round < kRounds && failures == 0; ++round) {
        g_first_use_frees = 0;
        x = object_alloc(k);
        start.arrive_and_wait();
        done.arrive_and_wait();
        if (!c.kept(x, &why))
            ++failures;
        if (g_first_use_frees.load() == 0)
            c.release(x);
        EXPECT_EQ(g_first_use_frees.load(), 1);
    }
    stop = true;
    start.arrive_and_wait();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0) << why;
}

INSTANTIATE_TEST_SUITE_P(Uses, ObexFirstUse, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
