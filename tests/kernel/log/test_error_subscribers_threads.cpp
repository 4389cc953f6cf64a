// Error subscribers under several threads: errors posted on some threads while others
// subscribe, unsubscribe and free their subscribers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kernel/objects/started_kernel_support.h"
#include "kiv/errorsub.h"
#include "kiv/kernel.h"

namespace {

// A subscriber that only counts. The counter belongs to the test and must live until the object
// has unsubscribed.
struct Counter {
    object ob;
    std::atomic<long>* received;
};

// Several posting threads may deliver at once, so the addition is atomic. Relaxed order is enough,
// since the total is read only after the threads are joined.
void counter_error(Counter* x, symbol*, long, atom*)
{
    x->received->fetch_add(1, std::memory_order_relaxed);
}

kivclass* counter_class()
{
    // A static local is initialised once even when several threads arrive together, so the class
    // is registered a single time.
    static kivclass* const c = [] {
        kivclass* k = class_new("errsub_counter", nullptr, nullptr, sizeof(Counter), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&counter_error)), "error",
                        atomtype_gimme, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST(ErrorSubscriberThreads, PostingWhileSubscribersComeAndGo)
{
    // Declared first and so destroyed last, after the threads have ended and the objects are
    // freed.
    kiv::test::StartedKernel kernel(6);
    ASSERT_EQ(kernel.result, 0);
    std::atomic<long> received{0};
    auto* steady = static_cast<Counter*>(object_alloc(counter_class()));
    steady->received = &received;
    error_subscribe(&steady->ob);
    constexpr int kPosters = 3;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kPosters; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kLines; ++i)
                error("line %d", i);
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([] {
            // Lives on this thread's stack and outlasts each of its subscribers, because every one
            // unsubscribes before the next is made.
            std::atomic<long> ignored{0};
            for (int i = 0; i < 200; ++i) {
                auto* x = static_cast<Counter*>(object_alloc(counter_class()));
                x->received = &ignored;
                error_subscribe(&x->ob);
                std::this_thread::yield();
                // Must come before the free: a poster may be delivering to x at this moment, and
                // the object has to stay until that is over.
                error_unsubscribe(&x->ob);
                object_free(x);
            }
        });
    for (std::thread& t : threads)
        t.join();
    error_unsubscribe(&steady->ob);
    object_free(steady);
    // The steady subscriber joined before the threads started and left after they ended, so it
    // gets every line, 3 × 300 = 900, whoever else comes and goes.
    EXPECT_EQ(received.load(), kPosters * kLines);
}

}  // namespace
