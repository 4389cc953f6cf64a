// Sends of bang, int and float on an outlet of their own type: monitors see each message as
// the receiver gets it, and connections removed inside nested sends are skipped by the outer
// walk and freed once the outermost send ends; a receiver may delete the outlet.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "kernel/objects/outlet_test_support.h"
#include "support/atoms.h"
#include "support/log_capture.h"
#include "messages/outlet_internal.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace kiv::test;

std::vector<std::string>& monitored()
{
    static std::vector<std::string> seen;
    return seen;
}

void* monitor_note(recorder*, symbol* s, t_atom_long ac, atom* av)
{
    monitored().push_back(s->name + atoms_text(static_cast<short>(ac), av));
    return nullptr;
}

kivclass* monitor_class()
{
    static kivclass* c =
        registered_class("quiet_send_monitor", sizeof(recorder), {{as_method(&monitor_note), "monitor", atomtype_cant}});
    return c;
}

TEST(QuietSend, MonitorsSeeBangIntAndFloatAsTheReceiverGetsThem)
{
    struct Case {
        const char* type;
        std::function<t_atom_long(void*)> send;
        const char* delivered;
        const char* seen;
    };
    const Case cases[] = {
        {"bang", [](void* out) { return outlet_bang(out); }, "bang", "bang"},
        {"int", [](void* out) { return outlet_int(out, -7); }, "int -7", "int -7"},
        {"float", [](void* out) { return outlet_float(out, 2.5); }, "float 2.500000", "float 2.500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        calls().clear();
        monitored().clear();
        recorder* owner = make(plain_class());
        recorder* watched = make(recorder_class());
        recorder* plain = make(recorder_class());
        recorder* mon = make(monitor_class());
        void* out = outlet_new(owner, c.type);
        outlet_add(out, plain);
        outlet_add(out, watched);  // receives first
        outlet_addmonitor(out, mon, watched, gensym("monitor"), 1);
        EXPECT_EQ(c.send(out), 1);
        EXPECT_THAT(monitored(), ElementsAre(c.seen));
        EXPECT_THAT(calls(), ElementsAre(c.delivered, c.delivered));
        outlet_removemonitor(out, watched, gensym("monitor"), 1);
        EXPECT_EQ(c.send(out), 1);
        EXPECT_EQ(monitored().size(), 1u);
        EXPECT_EQ(calls().size(), 4u);
        for (void* x : {owner, watched, plain, mon})
            freeobject(x);
    }
}

// A receiver of int that passes the value on out of its own outlet, then takes `victim` off
// `from` (both may be null).
struct relay {
    object ob;
    void* out;
    void* from;
    void* victim;
    t_atom_long tag;
};

void* relay_int(relay* x, t_atom_long n)
{
    calls().push_back("relay " + std::to_string(x->tag) + " " + std::to_string(n));
    if (x->out)
        outlet_int(x->out, n + 1);
    if (x->from && x->victim)
        outlet_rm(x->from, x->victim);
    return nullptr;
}

kivclass* relay_class()
{
    static kivclass* c =
        registered_class("quiet_send_relay", sizeof(relay), {{as_method(&relay_int), "int", atomtype_long}});
    return c;
}

TEST(QuietSend, ConnectionsRemovedInNestedSendsAreSkippedAndLaterFreed)
{
    // The outer outlet reaches the relay first, then `late`. The relay sends on its own
    // outlet to an inner relay, which removes `late` from the outer outlet two sends deep
    // (or, in the second case, its own connection from the inner outlet one send deep).
    struct Case {
        const char* name;
        bool inner_removes_outer;
        std::vector<std::string> first;
        std::vector<std::string> second;
    };
    const Case cases[] = {
        {"two sends deep", true, {"relay 1 1", "relay 2 2"}, {"relay 1 5", "relay 2 6"}},
        {"one send deep", false, {"relay 1 1", "relay 2 2", "int 1"}, {"relay 1 5", "int 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        recorder* owner = make(plain_class());
        recorder* late = make(recorder_class());
        auto outer_relay = static_cast<relay*>(object_alloc(relay_class()));
        auto inner_relay = static_cast<relay*>(object_alloc(relay_class()));
        outer_relay->tag = 1;
        inner_relay->tag = 2;
        void* outer = outlet_new(owner, "int");
        outlet_add(outer, late);
        outlet_add(outer, outer_relay);  // receives first
        outer_relay->out = outlet_new(outer_relay, "int");
        outlet_add(outer_relay->out, inner_relay);
        if (c.inner_removes_outer) {
            inner_relay->from = outer;
            inner_relay->victim = late;
        } else {
            inner_relay->from = outer_relay->out;
            inner_relay->victim = inner_relay;
        }
        EXPECT_EQ(outlet_int(outer, 1), 1);
        EXPECT_THAT(calls(), ElementsAreArray(c.first));
        calls().clear();
        // The removed record is gone for good; the walks after it see the lists as left.
        EXPECT_EQ(outlet_int(outer, 5), 1);
        EXPECT_THAT(calls(), ElementsAreArray(c.second));
        for (void* x : {static_cast<void*>(owner), static_cast<void*>(late), static_cast<void*>(outer_relay),
                        static_cast<void*>(inner_relay)})
            freeobject(x);
    }
}

// A chain link that adds what it gets to its sum and passes bang, int, float and "pair" on.
struct summer {
    object ob;
    void* out;
    double sum;
};

void* summer_bang(summer* x)
{
    x->sum += 1;
    if (x->out)
        outlet_bang(x->out);
    return nullptr;
}
void* summer_int(summer* x, t_atom_long n)
{
    x->sum += static_cast<double>(n);
    if (x->out)
        outlet_int(x->out, n);
    return nullptr;
}
void* summer_float(summer* x, double f)
{
    x->sum += f;
    if (x->out)
        outlet_float(x->out, f);
    return nullptr;
}
void* summer_pair(summer* x, t_atom_long a, double b)
{
    x->sum += static_cast<double>(a) + b;
    if (x->out) {
        atom av[2] = {L(a), F(b)};
        outlet_anything(x->out, gensym("pair"), 2, av);
    }
    return nullptr;
}

kivclass* summer_class()
{
    static kivclass* c = [] {
        kivclass* k = class_new("quiet_send_summer", nullptr, nullptr, sizeof(summer), nullptr, 0);
        class_addmethod(k, as_method(&summer_bang), "bang", 0);
        class_addmethod(k, as_method(&summer_int), "int", atomtype_long, 0);
        class_addmethod(k, as_method(&summer_float), "float", atomtype_float, 0);
        class_addmethod(k, as_method(&summer_pair), "pair", atomtype_long, atomtype_float, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST(QuietSend, ThreadsSendThroughTheirOwnChainsAtOnce)
{
    // Each thread, from its first send on, drives its own chain of kLinks links (a nested send
    // per link) with every kind of message; each link sums what reached it.
    constexpr int kThreads = 4;
    constexpr int kLinks = 16;
    constexpr int kRounds = 200;
    summer_class();
    gensym("pair");
    struct Chain {
        recorder* owner;
        void* out;
        std::vector<summer*> links;
    };
    std::vector<Chain> chains(kThreads);
    for (Chain& ch : chains) {
        ch.owner = make(plain_class());
        ch.out = outlet_new(ch.owner, nullptr);
        void* from = ch.out;
        for (int i = 0; i < kLinks; ++i) {
            auto s = static_cast<summer*>(object_alloc(summer_class()));
            s->out = i + 1 < kLinks ? outlet_new(s, nullptr) : nullptr;
            s->sum = 0;
            outlet_add(from, s);
            from = s->out;
            ch.links.push_back(s);
        }
    }
    std::vector<std::thread> threads;
    std::vector<t_atom_long> sent(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            void* out = chains[t].out;
            atom pair[2] = {L(2), F(0.5)};
            for (int i = 0; i < kRounds; ++i) {
                sent[t] += outlet_bang(out);
                sent[t] += outlet_int(out, t);
                sent[t] += outlet_float(out, 0.25);
                sent[t] += outlet_anything(out, gensym("pair"), 2, pair);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(sent[t], 4 * kRounds);
        for (summer* s : chains[t].links)
            EXPECT_DOUBLE_EQ(s->sum, kRounds * (1 + t + 0.25 + 2.5));
    }
    for (Chain& ch : chains) {
        for (summer* s : ch.links)
            freeobject(s);
        freeobject(ch.owner);
    }
}

// What the first receiver of the sender does to it.
void (*g_undo_sender)() = nullptr;
void* quiet_undo_bang(recorder*)
{
    g_undo_sender();
    return nullptr;
}
void* quiet_undo_int(recorder*, t_atom_long)
{
    g_undo_sender();
    return nullptr;
}
kivclass* quiet_undoer_class()
{
    static kivclass* c = registered_class("quiet_send_undoer", sizeof(recorder),
                                          {{as_method(&quiet_undo_bang), "bang", 0},
                                           {as_method(&quiet_undo_int), "int", atomtype_long}});
    return c;
}

recorder* g_sender = nullptr;
void* g_sender_outlet = nullptr;
looper* g_looper = nullptr;

// The first receiver deletes the sending outlet, frees its owner, or frees the object whose
// send tripped the feedback guard, while or after an overflow is unwound: nothing freed is
// read again, and the receiver after it is skipped or reached as the walk allows.
TEST(QuietSend, ASenderUndoneByItsFirstReceiverIsNotReadAgain)
{
    struct Undo {
        const char* what;
        void (*apply)();
    };
    const Undo undos[] = {
        {"outlet deleted, then a feedback loop on this thread",
         [] {
             outlet_delete(g_sender_outlet);
             outlet_int(g_looper->out, 0);
         }},
        {"a feedback loop, then its looper freed before the outermost send ends",
         [] {
             outlet_int(g_looper->out, 0);
             freeobject(g_looper);
             g_looper = nullptr;
         }},
        {"owner freed while another thread unwinds an overflow",
         [] {
             freeobject(g_sender);
             g_sender = nullptr;
             kiv::objects::s_outlet_insideoverflow.fetch_add(1);
         }},
    };
    struct Send {
        const char* type;  // the outlet's type
        t_atom_long (*send)(void* out);
    };
    const Send sends[] = {
        {"bang", [](void* out) { return outlet_bang(out); }},
        {"int", [](void* out) { return outlet_int(out, 1); }},
        {nullptr, [](void* out) {
             atom a = L(1);
             return outlet_anything(out, gensym("int"), 1, &a);
         }},
    };
    systhread_init();
    for (const Undo& u : undos) {
        for (const Send& k : sends) {
            SCOPED_TRACE(std::string(u.what) + ", " + (k.type ? k.type : "anything"));
            g_sender = make(plain_class());
            recorder* undoer = make(quiet_undoer_class());
            recorder* later = make(recorder_class());
            g_looper = static_cast<looper*>(object_alloc(looper_class()));
            g_looper->out = outlet_new(g_looper, "int");
            ASSERT_EQ(outlet_add(g_looper->out, g_looper), 0);
            g_sender_outlet = outlet_new(g_sender, k.type);
            outlet_bang(g_sender_outlet);  // the thread's first send sets its stack limit
            ASSERT_EQ(outlet_add(g_sender_outlet, later), 0);
            ASSERT_EQ(outlet_add(g_sender_outlet, undoer), 0);  // walked first
            g_undo_sender = u.apply;
            const t_atom_long before = kiv::objects::outlet_insideoverflow_count();
            LogCapture log;
            EXPECT_EQ(k.send(g_sender_outlet), 1);
            if (!g_sender)
                kiv::objects::s_outlet_insideoverflow.fetch_sub(1);
            EXPECT_EQ(kiv::objects::outlet_insideoverflow_count(), before);
            for (void* x : {static_cast<void*>(g_looper), static_cast<void*>(undoer), static_cast<void*>(later),
                            static_cast<void*>(g_sender)})
                if (x)
                    freeobject(x);
        }
    }
}

}  // namespace
