// The text form of nested dictionaries while other threads hold their locks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "dictionary/dictionary_text.h"
#include "test_dictionary_support.h"

namespace {

using kiv::dictionaries::dictionary_text;

// A holds B. A thread holding B's lock renders A while another thread renders A too.
// Rendering that keeps A locked while it waits for B never finishes.
TEST(DictionaryTextLocks, RenderingNeverHoldsTwoDictionariesLocked)
{
    t_dictionary* a = dictionary_new();
    t_dictionary* b = dictionary_new();
    dictionary_appendlong(b, gensym("n"), 1);
    dictionary_appenddictionary(a, gensym("b"), reinterpret_cast<object*>(b));

    std::promise<void> b_locked;
    auto holder = std::async(std::launch::async, [&] {
        dictionary_transaction_lock(b);
        b_locked.set_value();
        // Lets the other renderer reach B's lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto text = dictionary_text(a);
        dictionary_transaction_unlock(b);
        return text;
    });
    b_locked.get_future().wait();
    auto other = std::async(std::launch::async, [a] { return dictionary_text(a); });
    if (holder.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "rendering A while holding B's lock did not finish\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const std::string expected = "b: \n   n: 1";
    EXPECT_EQ(holder.get().value_or(""), expected);
    EXPECT_EQ(other.get().value_or(""), expected);
    object_free(a);
}

}  // namespace
