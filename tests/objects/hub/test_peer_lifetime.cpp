// A peer whose scheduler is freed before the peer: its free waiting for the main thread, or
// the peer still listed after losing its last receiver inside a delivery. Neither may read
// the freed scheduler (shown under the address sanitizer).
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "objects/named_test_support.h"

namespace kiv::test {
namespace {

// A receiving object that frees a box, then a scheduler, when it gets a bang.
struct Freer {
    object ob;
    void* victim;
    t_scheduler* sched;
};

void freer_bang(Freer* x)
{
    if (x->victim)
        object_free(std::exchange(x->victim, nullptr));
    if (x->sched)
        freeobject(std::exchange(x->sched, nullptr));
}

// A freer cabled below outlet 0 of the box.
Freer* freer_below(void* box, void* victim, t_scheduler* sched)
{
    static kivclass* c = test_class("hub_test_freer", sizeof(Freer), {{to_method(&freer_bang), "bang", 0}});
    auto* x = static_cast<Freer*>(object_alloc(c));
    x->victim = victim;
    x->sched = sched;
    outlet_add(outlet_nth(box, 0), x);
    return x;
}

t_scheduler* new_scheduler()
{
    t_scheduler* s = scheduler_new(nullptr, nullptr, nullptr);
    scheduler_is_run_by_pluginterface(s);
    scheduler_run(s, 10.0);
    return s;
}

// Scheduler a, and b made by hand so a test may free it; a stand-in patcher in each.
struct TwoSchedulers {
    Sched a;
    Patch pa{a.s};
    t_scheduler* b = new_scheduler();
    Patch pb{b};
};

void send_bang(void* s, t_scheduler* from, bool from_main)
{
    if (from_main) {
        message(s, "bang");
        return;
    }
    std::thread t([&] {
        scheduler_set(from);
        message(s, "bang");
    });
    t.join();
}

// The receiver in b frees itself from b's own delivery, so the peer's free waits for the
// main thread; b is freed before the main thread gets to it.
TEST(HubPeerLifetime, ADeferredPeerFreeOutlivesItsScheduler)
{
    TwoSchedulers t;
    void* rb = t.pb.make("receive", "fading");
    void* s = t.pa.make("send", "fading");
    Freer* freer = freer_below(rb, rb, nullptr);
    send_bang(s, t.a.s, false);
    scheduler_run(t.b, 20.0);
    EXPECT_EQ(freer->victim, nullptr);
    EXPECT_TRUE(peer_schedulers(hub_of("fading")).empty());
    freeobject(t.b);
    sched_dequeue();
    object_free(s);
    object_free(freer);
}

// A receiver in a frees the last receiver of b and then b, inside a delivery: b's peer is
// still listed (the delivery holds the list) and the rest of the delivery reaches it.
TEST(HubPeerLifetime, ASchedulerFreedInsideADeliveryLeavesItsPeerUnread)
{
    for (bool from_main : {true, false}) {
        SCOPED_TRACE(from_main ? "from the main thread" : "from a's thread");
        TwoSchedulers t;
        void* ra = t.pa.make("receive", "vanishing");
        void* rb = t.pb.make("receive", "vanishing");
        void* s = t.pa.make("send", "vanishing");
        Freer* freer = freer_below(ra, rb, t.b);
        send_bang(s, t.a.s, from_main);
        EXPECT_EQ(freer->sched, nullptr);
        EXPECT_EQ(peer_schedulers(hub_of("vanishing")), (std::vector<t_scheduler*>{t.a.s}));
        sched_dequeue();
        object_free(s);
        object_free(ra);
        object_free(freer);
    }
}

}  // namespace
}  // namespace kiv::test
