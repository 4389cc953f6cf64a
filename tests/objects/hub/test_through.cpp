// The send and receive hub: delivery inside one scheduler and across schedulers at the
// sender's logical time, the completion routine, peers made and freed with their receivers,
// names taken by other objects, and the hub's life with its clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "objects/named_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// Runs f on a thread that is not the main thread, as a scheduler's thread would send.
template <class F>
void on_scheduler_thread(F f)
{
    std::thread t(f);
    t.join();
}

TEST(Hub, OneSchedulerDeliversToEveryReceiverDuringTheSendLastAttachedFirst)
{
    Sched a;
    Patch pa(a.s);
    for (bool from_main : {true, false}) {
        void* first = pa.make("receive", "foo");
        void* second = pa.make("receive", "foo");
        void* s = pa.make("send", "foo");
        Lines log;
        Tag t1(first, log, "first");
        Tag t2(second, log, "second");
        if (from_main)
            message(s, "int 5");
        else
            on_scheduler_thread([&] { message(s, "int 5"); });
        EXPECT_EQ(log, (Lines{"second: int 5", "first: int 5"})) << from_main;
        object_free(s);
        object_free(second);
        object_free(first);
    }
}

// A receiver in scheduler b (at b_time), a sender in scheduler a (at a_time) on its own
// thread: what arrives during the send and at each later run of b.
struct CrossRow {
    const char* name;
    double a_time;
    double b_time;
    bool chained;
    std::vector<double> runs;  // times b is run to, in order
    std::vector<Lines> after;  // the log after the send, then after each run
};

TEST(Hub, AcrossSchedulersTheMessageIsDueAtTheSendersLogicalTime)
{
    const CrossRow rows[] = {
        {"Later sender", 100, 40, false, {99, 100, 200}, {{}, {}, {"b: int 7 @100"}, {"b: int 7 @100"}}},
        {"Earlier sender: at b's next run", 30, 150, false, {150}, {{}, {"b: int 7 @150"}}},
        {"Both chained: direct", 100, 40, true, {100}, {{"b: int 7 @100"}, {"b: int 7 @100"}}},
    };
    for (const CrossRow& r : rows) {
        Sched a(r.a_time);
        Sched b(r.b_time);
        if (r.chained) {
            scheduler_chaintoglobal(a.s, 1);
            scheduler_chaintoglobal(b.s, 1);
        }
        Patch pa(a.s);
        Patch pb(b.s);
        void* rb = pb.make("receive", "cross");
        void* s = pa.make("send", "cross");
        Lines log;
        Tag tag(rb, log, "b", true);
        on_scheduler_thread([&] {
            scheduler_set(a.s);
            message(s, "int 7");
        });
        if (r.chained) {
            // Direct delivery ran on the sending thread, in a's time.
            ASSERT_EQ(log.size(), 1u) << r.name;
            EXPECT_EQ(log[0].rfind("b: int 7", 0), 0u) << r.name;
        } else {
            EXPECT_EQ(log, r.after[0]) << r.name;
            for (std::size_t i = 0; i < r.runs.size(); ++i) {
                b.run(r.runs[i]);
                EXPECT_EQ(log, r.after[i + 1]) << r.name << " run to " << r.runs[i];
            }
        }
        object_free(s);
        object_free(rb);
        if (r.chained) {
            scheduler_chaintoglobal(a.s, 0);
            scheduler_chaintoglobal(b.s, 0);
        }
    }
}

// Receivers in a and b; a message to the hub from the main thread or from a's thread.
TEST(Hub, MainThreadSendsReachEveryoneAndFlagBitZeroStaysLocal)
{
    struct Row {
        const char* name;
        bool from_main;
        long flags;
        Lines during;  // the log when the send returns
        Lines after;   // after b has run
    };
    const Row rows[] = {
        {"main thread", true, 0, {"a: int 3", "b: int 3"}, {"a: int 3", "b: int 3"}},
        {"a's thread", false, 0, {"a: int 3"}, {"a: int 3", "b: int 3"}},
        {"a's thread, flag bit 0", false, THROUGH_FLAG_LOCAL_ONLY, {"a: int 3"}, {"a: int 3"}},
    };
    for (const Row& r : rows) {
        Sched a(100);
        Sched b(40);
        Patch pa(a.s);
        Patch pb(b.s);
        void* ra = pa.make("receive", "local");
        void* rb = pb.make("receive", "local");
        Lines log;
        Tag ta(ra, log, "a");
        Tag tb(rb, log, "b");
        t_through* hub = hub_of("local");
        ASSERT_NE(hub, nullptr);
        auto deliver = [&] {
            atom v;
            atom_setlong(&v, 3);
            through_scheduler_sendit(hub, a.s, nullptr, r.flags, gensym("int"), 1, &v);
        };
        if (r.from_main)
            deliver();
        else
            on_scheduler_thread(deliver);
        EXPECT_EQ(log, r.during) << r.name;
        b.run(1000);
        EXPECT_EQ(log, r.after) << r.name;
        object_free(rb);
        object_free(ra);
    }
}

// The completion routine runs once per message, after the last group got it.
TEST(Hub, CompletionRunsOnceAfterTheLastGroup)
{
    Sched a(100);
    Sched b(40);
    Sched c(50);
    Patch pa(a.s);
    Patch pb(b.s);
    Patch pc(c.s);
    std::vector<void*> receivers{pa.make("receive", "done"), pb.make("receive", "done"), pc.make("receive", "done")};
    Lines log;
    Tag ta(receivers[0], log, "a");
    Tag tb(receivers[1], log, "b");
    Tag tc(receivers[2], log, "c");
    t_through* hub = hub_of("done");
    std::atomic<int> done{0};
    auto count = [](void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); };
    auto send_from = [&](t_scheduler* s) {
        on_scheduler_thread([&] {
            through_scheduler_sendit_extended(hub, s, nullptr, 0, gensym("bang"), 0, nullptr, count, &done);
        });
    };

    send_from(a.s);
    EXPECT_EQ(log, (Lines{"a: bang"}));
    EXPECT_EQ(done, 0);
    b.run(100);
    EXPECT_EQ(done, 0);
    c.run(100);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(log, (Lines{"a: bang", "b: bang", "c: bang"}));

    // Nothing queued: at once.
    through_scheduler_sendit_extended(hub, a.s, nullptr, 0, gensym("bang"), 0, nullptr, count, &done);
    EXPECT_EQ(done, 2);
    // Queued, then the receivers' peers go before they ran: the copies are released with them.
    send_from(a.s);
    EXPECT_EQ(done, 2);
    object_free(receivers[1]);
    object_free(receivers[2]);
    EXPECT_EQ(done, 3);
    object_free(receivers[0]);
}

TEST(Hub, TheLastReceiverOfASchedulerTakesItsPeerAlong)
{
    Sched a;
    Sched b;
    Patch pa(a.s);
    Patch pb(b.s);
    void* ra = pa.make("receive", "peers");
    void* rb1 = pb.make("receive", "peers");
    void* rb2 = pb.make("receive", "peers");
    t_through* hub = hub_of("peers");
    EXPECT_EQ(peer_schedulers(hub), (std::vector<t_scheduler*>{a.s, b.s}));
    object_free(rb1);
    EXPECT_EQ(peer_schedulers(hub), (std::vector<t_scheduler*>{a.s, b.s}));
    object_free(rb2);
    EXPECT_EQ(peer_schedulers(hub), (std::vector<t_scheduler*>{a.s}));
    object_free(ra);
    void* again_b = pb.make("receive", "peers");
    void* again_a = pa.make("receive", "peers");
    EXPECT_EQ(peer_schedulers(hub_of("peers")), (std::vector<t_scheduler*>{b.s, a.s}));
    object_free(again_a);
    object_free(again_b);
}

// A receiving object that frees a receive box while a delivery of the same hub is running.
struct Remover {
    object ob;
    void* victim;
};

void remover_bang(Remover* x)
{
    if (x->victim)
        object_free(std::exchange(x->victim, nullptr));
}

TEST(Hub, RemovingTheLastReceiverInsideADeliveryFreesThePeerAfterIt)
{
    static kivclass* c = test_class("named_test_remover", sizeof(Remover), {{to_method(&remover_bang), "bang", 0}});
    Sched a;
    Sched b;
    Patch pa(a.s);
    Patch pb(b.s);
    for (bool from_main : {true, false}) {
        void* ra = pa.make("receive", "inside");
        void* rb = pb.make("receive", "inside");
        void* s = pa.make("send", "inside");
        auto* remover = static_cast<Remover*>(object_alloc(c));
        remover->victim = rb;
        outlet_add(outlet_nth(ra, 0), remover);
        if (from_main)
            message(s, "bang");
        else
            on_scheduler_thread([&] { message(s, "bang"); });
        EXPECT_EQ(remover->victim, nullptr);
        EXPECT_EQ(peer_schedulers(hub_of("inside")), (std::vector<t_scheduler*>{a.s})) << from_main;
        object_free(s);
        object_free(ra);
        object_free(remover);
    }
}

TEST(Hub, ANameBoundToAnotherClassMakesNoBox)
{
    Lines got;
    auto* other = static_cast<Catcher*>(object_alloc(catcher_class()));
    other->log = &got;
    gensym("taken")->binding = other;
    console().take();
    for (const char* cls : {"send", "receive", "value"}) {
        EXPECT_EQ(make_box(cls, "taken"), nullptr) << cls;
        EXPECT_EQ(console().first_error(), "taken: already exists") << cls;
    }
    EXPECT_EQ(gensym("taken")->binding, other);
    gensym("taken")->binding = nullptr;
    object_free(other);
}

TEST(Hub, TheLastClientFreesAndUnbindsTheHub)
{
    void* s = make_box("send", "life");
    void* r = make_box("receive", "life");
    void* v = make_box("value", "life 4");
    t_through* hub = hub_of("life");
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->count, 3);
    object_free(s);
    object_free(r);
    EXPECT_EQ(hub_of("life"), hub);
    object_free(v);
    EXPECT_EQ(gensym("life")->binding, nullptr);
}

// An outlet passes at most 32,767 atoms: longer messages are refused with an error, not
// passed on with a wrapped count.
TEST(Hub, MessagesTooLongForAnOutletAreRefused)
{
    std::vector<atom> many(40000);
    for (atom& a : many)
        atom_setlong(&a, 1);
    void* r = make_box("receive", "long");
    std::vector<atom> value_args(many.size() + 1);
    atom_setsym(&value_args[0], gensym("long"));
    std::copy(many.begin(), many.end(), value_args.begin() + 1);
    void* v = object_new_typed(gensym("box"), gensym("value"), static_cast<long>(value_args.size()),
                               value_args.data());
    ASSERT_NE(v, nullptr);
    Caught from_receive(r);
    Caught from_value(v);
    struct Row {
        long count;
        bool sent;
    };
    for (Row row : {Row{32767, true}, Row{32768, false}, Row{40000, false}}) {
        from_receive.log.clear();
        console().take();
        through_scheduler_sendit(hub_of("long"), nullptr, nullptr, 0, gensym("list"), row.count, many.data());
        EXPECT_EQ(from_receive.log.size(), row.sent ? 1u : 0u) << row.count;
        EXPECT_EQ(console().first_error().empty(), row.sent) << row.count;
    }
    console().take();
    message(v, "bang");
    EXPECT_TRUE(from_value.log.empty());
    EXPECT_EQ(console().first_error(), "value of 40000 atoms is too long to send");
    object_free(v);
    object_free(r);
}

// Counts the messages that reach it.
struct Counter {
    object ob;
    std::atomic<long>* count;
};

void counter_int(Counter* x, t_atom_long)
{
    x->count->fetch_add(1);
}

// Threads that take the hub of one name on its first use, join it in several schedulers,
// send across schedulers and leave again, while another thread runs those schedulers.
TEST(Hub, ThreadsSharingANameOnFirstUse)
{
    static kivclass* c =
        test_class("named_test_counter", sizeof(Counter), {{to_method(&counter_int), "int", atomtype_long}});
    Sched scheds[4];
    std::atomic<long> delivered{0};
    std::atomic<bool> stop{false};
    std::vector<Counter*> counters;
    for (int i = 0; i < 8; ++i) {
        counters.push_back(static_cast<Counter*>(object_alloc(c)));
        counters.back()->count = &delivered;
    }
    std::thread runner([&] {
        double t = 10;
        while (!stop) {
            t += 1;
            for (Sched& s : scheds)
                s.run(t);
        }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 200; ++round) {
                t_through* hub = through_new(gensym("crowd"));
                ASSERT_NE(hub, nullptr);
                while (through_add(hub, scheds[i % 4].s, counters[i]) != 0)
                    std::this_thread::yield();
                atom v;
                atom_setlong(&v, round);
                // As a scheduler's own thread sends: inside that scheduler's region.
                t_scheduler* sender = scheds[(i + 1) % 4].s;
                t_critical region = scheduler_get_timer_critical(sender);
                critical_enter(region);
                through_scheduler_sendit(hub, sender, nullptr, 0, gensym("int"), 1, &v);
                critical_exit(region);
                // Once, stay joined until the runner has delivered something (bounded), so a
                // delivery across schedulers is seen however the threads are timed.
                for (int wait = 0; round == 0 && delivered.load() == 0 && wait < 10000; ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                through_rm(hub, scheds[i % 4].s, counters[i]);
                through_detach(hub);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    stop = true;
    runner.join();
    sched_dequeue();  // peers whose scheduler was busy when they went are freed here
    EXPECT_GT(delivered.load(), 0);
    EXPECT_EQ(gensym("crowd")->binding, nullptr);
    for (Counter* x : counters)
        object_free(x);
}

}  // namespace
}  // namespace kiv::test
