// value boxes of one name share one stored message, kept in the name's hub; the value lasts
// while any client of the name does.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "objects/named_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// One box stores and another sends, so the value has to travel through the shared name.
TEST(Value, BoxesOfOneNameShareTheValue)
{
    struct Row {
        const char* first_args;
        const char* store;  // into the first box, or null
        Lines sent;         // by the second box on bang
    };
    // Arguments after the name are a stored value too, as in "vx 1 2 3". The last row stores
    // nothing and expects silence.
    const Row rows[] = {
        {"vx", "int 5", {"int 5"}},
        {"vx", "float 2.5", {"float 2.5"}},
        {"vx 1 2 3", nullptr, {"list 1 2 3"}},
        {"vx", "symbol foo", {"symbol foo"}},
        {"vx", "foo 1", {"foo 1"}},
        {"vx", "list 4 5", {"list 4 5"}},
        {"vx", "bar", {"bar"}},
        {"vx", nullptr, {}},
    };
    for (const Row& r : rows) {
        void* first = make_box("value", r.first_args);
        // The class name v makes the same kind of box as value does.
        void* second = make_box("v", "vx");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        if (r.store)
            send(first, r.store);
        Caught got(second);
        send(second, "bang");
        EXPECT_EQ(got.log, r.sent) << r.first_args << " " << (r.store ? r.store : "");
        // Both boxes go before the next row; a surviving one would keep the value and break the
        // last row, which expects none.
        object_free(second);
        object_free(first);
    }
}

TEST(Value, ANewBoxWithAValueReplacesTheStoredOne)
{
    void* a = make_box("value", "vy 1");
    // Creating this box is what overwrites the 1, without any message being sent.
    void* b = make_box("value", "vy 9");
    Caught got(a);
    send(a, "bang");
    EXPECT_EQ(got.log, (Lines{"int 9"}));
    object_free(b);
    object_free(a);
    // Every vy box gone: the hub and its value went with them.
    EXPECT_EQ(gensym("vy")->binding, nullptr);
    // A box made without a value must start empty and not bring back the 9.
    void* again = make_box("value", "vy");
    Caught nothing(again);
    send(again, "bang");
    EXPECT_TRUE(nothing.log.empty());
    object_free(again);
}

TEST(Value, ANameMustComeFirst)
{
    // A number in first place is refused even when a symbol follows it, as in "1 x".
    for (const char* args : {"", "1 x", "2.5"}) {
        console().take();
        EXPECT_EQ(make_box("value", args), nullptr) << args;
        EXPECT_EQ(console().first_error(), "value: new: missing or bad arguments") << args;
    }
}

// Boxes in different threads store values of different sizes while others send the value:
// every sent value is one that was stored whole.
TEST(Value, StoringAndSendingFromSeveralThreads)
{
    // The initial 0 gives the reader something to send before a writer has stored anything.
    void* reader = make_box("value", "vz 0");
    std::vector<void*> writers;
    for (int i = 0; i < 4; ++i)
        writers.push_back(make_box("value", "vz"));
    std::atomic<bool> stop{false};
    std::atomic<long> torn{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            std::vector<atom> v;
            for (int round = 0; round < 2000; ++round) {
                // Sizes run from 1 to 7, and adding i makes the four writers use different sizes
                // in the same round.
                v.resize(1 + (round + i) % 7);
                // Every atom holds the size of its own value, so a whole one reads 3 3 3, while a
                // mix such as 3 3 5 gives itself away.
                for (atom& a : v)
                    atom_setlong(&a, static_cast<t_atom_long>(v.size()));
                if (v.size() == 1)
                    typedmess(writers[i], gensym("int"), 1, v.data());
                else
                    typedmess(writers[i], gensym("list"), static_cast<short>(v.size()), v.data());
            }
        });
    }
    Lines seen;
    Caught got(reader);
    // Only this thread bangs the reader while the others run, so the log is written and read by
    // one thread.
    std::thread sender([&] {
        while (!stop) {
            got.log.clear();
            typedmess(reader, gensym("bang"), 0, nullptr);
            for (const std::string& line : got.log) {
                std::vector<atom> av = parse(line.c_str());
                // The first parsed atom is the selector and is not counted.
                const long n = static_cast<long>(av.size()) - 1;
                // A single number is compared with itself, because the initial 0 doesn't equal its
                // count of 1.
                for (long k = 1; k <= n; ++k)
                    if (atom_getlong(&av[k]) != (n == 1 ? atom_getlong(&av[1]) : n))
                        torn.fetch_add(1);
            }
        }
    });
    for (std::thread& t : threads)
        t.join();
    // Set after the writers have finished, so that sending goes on for as long as anything is
    // stored.
    stop = true;
    sender.join();
    EXPECT_EQ(torn, 0);
    for (void* w : writers)
        object_free(w);
    object_free(reader);
}

TEST(Value, HoverTexts)
{
    // The outlet text contains the name the box was given, here vh.
    expect_hover_texts("value", "vh", {{1, 0, "int or float Sets Value, bang Causes Output"},
                                       {2, 0, "Value Shared by All value vh Objects"}});
}

}  // namespace
}  // namespace kiv::test
