// A box link read by sendbox on one thread while another thread frees the box and makes a new
// object at the same address: sendbox must never reach the new object.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "kiv/obex.h"
#include "object_test_support.h"
#include "classes/method_call.h"
#include "support/atoms.h"

namespace {

using kiv::objects::as_method;
using kiv::test::S;

struct cell {
    object ob;
    void* obex;
    char payload[48];
};

std::atomic<long> g_impostor_reached{0};

void* impostor_bang(cell*)
{
    ++g_impostor_reached;
    return nullptr;
}

kivclass* cell_class(const char* name, method bang)
{
    kivclass* made = class_new(name, nullptr, nullptr, sizeof(cell), nullptr, 0);
    class_obexoffset_set(made, offsetof(cell, obex));
    if (bang)
        class_addmethod(made, bang, "bang", 0);
    class_register(gensym("nobox"), made);
    return made;
}

// The main thread keeps replacing the box: it stores the link, lets sendbox run a little,
// then frees the box and makes an impostor, which the pool usually places at the freed
// address. A sendbox that read the link before the free and checked the address only
// afterwards reaches the impostor; so does one that reads a link the free did not clear.
TEST(ReusedAddressThreads, SendboxNeverReachesAnObjectMadeAtTheFreedBoxAddress)
{
    static kivclass* const kept_class = cell_class("reuse_threads_box", nullptr);
    static kivclass* const impostor_class = cell_class("reuse_threads_impostor", as_method(&impostor_bang));
    void* user = object_alloc(kept_class);
    g_impostor_reached = 0;
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::thread sender([&] {
        std::vector<atom> bang = {S("bang")};
        while (!stop.load(std::memory_order_relaxed)) {
            object_sendbox(user, gensym("sendbox"), 1, bang.data());
            ++calls;
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until && g_impostor_reached.load() == 0) {
        void* box = object_alloc(kept_class);
        object_obex_enforce(box);  // an info record, so that sendbox can keep the box
        object_obex_store(user, gensym("#B"), box);
        const long seen = calls.load();
        while (calls.load() < seen + 2)
            std::this_thread::yield();
        object_free(box);
        void* impostor = object_alloc(impostor_class);
        std::this_thread::yield();
        object_free(impostor);
    }
    stop = true;
    sender.join();
    EXPECT_EQ(g_impostor_reached.load(), 0);
    object_free(user);
}

}  // namespace
