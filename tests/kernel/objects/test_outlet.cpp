// Outlets: order of outlets and connections, the connection check, delivery by every
// sender, connections removed during a send, monitors, the cache and value objects.
#include <gmock/gmock.h>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <gtest/gtest.h>

#include "kernel/objects/outlet_test_support.h"
#include "messages/outlet_internal.h"
#include "objects/value_object_seam.h"
#include "support/atoms.h"
#include "support/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace kiv::test;

// Objects made through obj() belong to the fixture, which frees them after the test. The shared
// call log is emptied before each test, so a test sees the calls of its own receivers.
class Outlets : public ::testing::Test {
protected:
    void SetUp() override { calls().clear(); }
    void TearDown() override
    {
        // Newest first, so receivers made after the outlet's owner go before it.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            freeobject(*it);
    }
    // For objects that live until the end of the test. One that the test frees itself must come
    // from make() instead, or TearDown would free it a second time.
    recorder* obj(kivclass* c)
    {
        recorder* r = make(c);
        made_.push_back(r);
        return r;
    }
    std::vector<void*> made_;
};

TEST_F(Outlets, OutletsListNewestFirstAndConnectionsDeliverNewestFirst)
{
    recorder* x = obj(plain_class());
    void* a = outlet_new(x, nullptr);
    void* b = outlet_new(x, nullptr);
    void* c = outlet_new(x, nullptr);
    // Indexes count from the newest outlet: the list is c, b, a, so 0 is c, 2 is a, and 3 is past
    // the end and gives null.
    EXPECT_EQ(outlet_nth(x, 0), c);
    EXPECT_EQ(outlet_nth(x, 2), a);
    EXPECT_EQ(outlet_nth(x, 3), nullptr);
    EXPECT_EQ(outlet_ordinal(a), 2);
    // Append goes to the far end of the list, which is now c, b, a, d.
    void* d = outlet_append(x, nullptr, nullptr);
    EXPECT_EQ(outlet_nth(x, 3), d);
    // Placed right behind b, so the list becomes c, b, e, a, d and e takes index 2.
    void* e = outlet_insert_after(x, nullptr, nullptr, b);
    EXPECT_EQ(outlet_nth(x, 2), e);
    EXPECT_EQ(outlet_count(x), 5);

    recorder* r1 = obj(recorder_class());
    recorder* r2 = obj(recorder_class());
    r1->tag = 1;
    r2->tag = 2;
    ASSERT_EQ(outlet_add(c, r1), 0);
    ASSERT_EQ(outlet_add(c, r2), 0);
    // r2 was connected last and so comes first, which leaves r1 at position 1.
    EXPECT_EQ(outlet_get(c), r2);
    EXPECT_EQ(outlet_getorder(c, r1), 1);
    EXPECT_EQ(outlet_hasmultipleconnections(c), 1);

    // The order of calls is told by the receivers' tags through a monitor-free path.
    static std::vector<t_atom_long> order;
    // The vector is static so that the receiver's lambda can reach it without a capture; a
    // capturing lambda could not become a plain function pointer. Being static, it must be emptied
    // if the test runs again in one process.
    order.clear();
    kivclass* k = class_new("outlet_test_tagged", nullptr, nullptr, sizeof(recorder), nullptr, 0);
    class_addmethod(k, as_method(+[](recorder* r) -> void* { order.push_back(r->tag); return nullptr; }), "bang", 0);
    class_register(gensym("nobox"), k);
    recorder* t1 = obj(k);
    recorder* t2 = obj(k);
    t1->tag = 1;
    t2->tag = 2;
    outlet_add(d, t1);
    outlet_add(d, t2);
    // t2 was connected after t1, so its tag is recorded first.
    EXPECT_EQ(outlet_bang(d), 1);
    EXPECT_THAT(order, ElementsAre(2, 1));

    // Taking b out of c, b, e, a, d leaves c, e, a, d, so e moves up from index 2 to 1.
    freeobject(b);  // unlinks itself
    EXPECT_EQ(outlet_count(x), 4);
    EXPECT_EQ(outlet_nth(x, 1), e);
}

TEST_F(Outlets, ConnectionCheck)
{
    recorder* owner = obj(plain_class());
    recorder* dup = obj(recorder_class());
    recorder* float_only = obj(float_only_class());
    recorder* inlet_owner = obj(recorder_class());
    void* bang_inlet = inlet4(inlet_owner, inlet_owner, "bang", "bang");
    void* int_inlet = intin(inlet_owner, 1);

    // Holds a connection to dup before the cases run, so that the duplicate case has something to
    // collide with.
    void* int_out = outlet_new(owner, "int");
    ASSERT_EQ(outlet_add(int_out, dup), 0);

    struct Case {
        const char* what;
        const char* type;
        void* receiver;
        // The result expected from outlet_add: 0 when the connection is made, 1 when it is
        // refused.
        t_atom_long refused;
        // Texts the log must contain. An empty list means the log must stay empty, so a refusal
        // without texts has to be a silent one.
        std::vector<std::string> posted;
    };
    const std::vector<Case> cases = {
        {"duplicate", "int", dup, 1, {"outlet_add: already in table"}},
        {"int to float-only (rule 7)", "int", float_only, 0, {}},
        {"bang to float-only", "bang", float_only, 1, {}},
        {"list to an int inlet", "list", int_inlet, 0, {}},
        {"checkin refuses", "int", bang_inlet, 1,
         {"can't connect (outlet_test_plain) to (outlet_test_recorder)", "(doesn't match \"int\")"}},
        {"untyped accepts anything", nullptr, float_only, 0, {}},
        {"null receiver", "int", nullptr, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case with another receiver gets a fresh outlet of its type. Only the duplicate case
        // reuses the outlet that is already connected.
        void* out = c.receiver == dup ? int_out : outlet_new(owner, c.type);
        // Gives the opposite of outlet_add's result, and has to be asked first, since a successful
        // add would turn the same question into a duplicate. It runs before the log capture, so
        // the capture holds what outlet_add posts.
        EXPECT_EQ(outlet_canadd(out, c.receiver), c.refused ? 0 : 1);
        LogCapture log;
        EXPECT_EQ(outlet_add(out, c.receiver), c.refused);
        for (const std::string& text : c.posted)
            EXPECT_TRUE(log.contains(text)) << text;
        if (c.posted.empty()) {
            EXPECT_THAT(log.lines(), IsEmpty());
        }
        // Connected after an accepted add, and also after the refused duplicate, because that
        // refusal leaves the earlier connection in place.
        EXPECT_EQ(outlet_connected(out, c.receiver), c.receiver && (!c.refused || c.receiver == dup) ? 1 : 0);
    }
    // Counting back from the newest outlet: null receiver 0, untyped 1, refused by checkin 2, list
    // 3. The list outlet was connected to the int inlet, yet it answers for the inlet's owner.
    EXPECT_EQ(outlet_connected(outlet_nth(owner, 3), inlet_owner), 1);  // the cord ends at its inlet
}

TEST_F(Outlets, TypedOutletCallsTheMethodFixedAtConnectionUntypedLooksUp)
{
    recorder* owner = obj(plain_class());
    recorder* float_only = obj(float_only_class());
    void* typed = outlet_new(owner, "int");
    void* untyped = outlet_new(owner, nullptr);
    outlet_add(typed, float_only);
    outlet_add(untyped, float_only);
    {
        // This capture sits in its own block so that it ends before the next one starts.
        LogCapture log;
        // The connection was accepted although the receiver has no method for an int. The send
        // then does nothing and posts nothing, but still returns 1.
        EXPECT_EQ(outlet_int(typed, 5), 1);
        EXPECT_THAT(calls(), IsEmpty());
        EXPECT_THAT(log.lines(), IsEmpty());
    }
    LogCapture log;
    // The untyped outlet looks for "int" at the time of the send and posts an error when there is
    // none. The result is 1 here too, so it does not tell whether a method ran.
    EXPECT_EQ(outlet_int(untyped, 5), 1);
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_TRUE(log.contains("doesn't understand \"int\""));
    EXPECT_EQ(outlet_float(untyped, 1.5), 1);
    EXPECT_THAT(calls(), ElementsAre("float 1.500000"));

    outlet_enable(untyped, 0);
    // A disabled outlet returns 0, as does a null one below.
    EXPECT_EQ(outlet_float(untyped, 2.0), 0);
    outlet_enable(untyped, 1);
    EXPECT_EQ(outlet_int(nullptr, 1), 0);
}

TEST_F(Outlets, ListFillsColdInletsLeftToRightThenTheLeftmost)
{
    recorder* owner = obj(plain_class());
    recorder* r = obj(recorder_class());
    // The inlets are made from right to left, so in1 ends up as the leftmost cold inlet.
    intin(r, 2);
    intin(r, 1);
    void* out = outlet_new(owner, nullptr);
    outlet_add(out, r);

    atom numbers[] = {L(1), L(2), L(3)};
    EXPECT_EQ(outlet_list(out, gensym("list"), 3, numbers), 1);
    // The first number belongs to the receiver itself and is delivered last, after 2 and 3 have
    // been put into in1 and in2. A receiver that acts on its left value thus finds the others
    // already set.
    EXPECT_THAT(calls(), ElementsAre("in1 2", "in2 3", "int 1"));

    calls().clear();
    atom symbol_first[] = {S("foo"), L(2)};
    outlet_anything(out, gensym("list"), 2, symbol_first);  // same as outlet_list
    // The number still reaches in1, while the leading symbol leads to no recorded call.
    EXPECT_THAT(calls(), ElementsAre("in1 2"));

    calls().clear();
    // An empty list is still a send, so the result is 1 though no receiver method is recorded.
    EXPECT_EQ(outlet_list(out, gensym("list"), 0, nullptr), 1);
    EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(Outlets, AnythingReachesTypedAndAnythingMethods)
{
    recorder* owner = obj(plain_class());
    recorder* r = obj(recorder_class());
    recorder* f = obj(float_only_class());
    void* out = outlet_new(owner, nullptr);
    outlet_add(out, r);
    outlet_add(out, f);
    atom three[] = {L(1), L(2), L(3)};
    LogCapture log;
    EXPECT_EQ(outlet_anything(out, gensym("foo"), 3, three), 1);
    // r has no "foo" and takes it through its anything method. f has neither, so it adds the error
    // to the log and no call.
    EXPECT_THAT(calls(), ElementsAre("anything foo 1 2 3"));
    EXPECT_TRUE(log.contains("doesn't understand \"foo\""));

    calls().clear();
    atom one[] = {L(7)};
    outlet_anything(out, gensym("in1"), 1, one);
    // A method named by the selector wins over anything, so the record reads "in1 7" and not
    // "anything in1 7".
    EXPECT_THAT(calls(), ElementsAre("in1 7"));
    calls().clear();
    outlet_anything_exact(out, gensym("bar"), 1, one);  // no anything fallback
    EXPECT_THAT(calls(), IsEmpty());
}

// A receiver that disconnects the outlet delivering to it: itself and the next receiver.
struct remover {
    object ob;
    void* outlet;
    // The receiver to be disconnected along with the remover itself.
    void* victim;
};

TEST_F(Outlets, ReceiverRemovingConnectionsDuringASendIsSafe)
{
    static int removers_called = 0;
    removers_called = 0;
    kivclass* k = class_new("outlet_test_remover", nullptr, nullptr, sizeof(remover), nullptr, 0);
    // Both removals happen while outlet_int is still going through the connections: first one that
    // has not had its turn, then the one being served.
    class_addmethod(k, as_method(+[](remover* x, t_atom_long) -> void* {
                        ++removers_called;
                        outlet_rm(x->outlet, x->victim);
                        outlet_rm(x->outlet, x);
                        return nullptr;
                    }),
                    "int", atomtype_long, 0);
    class_register(gensym("nobox"), k);

    // Run for both kinds, since a typed outlet calls a method fixed at connection and an untyped
    // one looks it up. The cast gives both list entries the same type, without which the element
    // type could not be deduced.
    for (const char* type : {"int", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(type ? type : "untyped");
        calls().clear();
        recorder* owner = obj(plain_class());
        recorder* victim = obj(recorder_class());
        recorder* last = obj(recorder_class());
        auto rm = static_cast<remover*>(object_alloc(k));
        // A remover is no recorder, so it cannot come from obj() and is handed to the fixture by
        // hand.
        made_.push_back(rm);
        void* out = outlet_new(owner, type);
        // Newest first, the order of delivery is rm, victim, last.
        outlet_add(out, last);
        outlet_add(out, victim);
        outlet_add(out, rm);  // receives first
        rm->outlet = out;
        rm->victim = victim;
        EXPECT_EQ(outlet_int(out, 4), 1);
        EXPECT_THAT(calls(), ElementsAre("int 4"));  // the victim was skipped, `last` called
        EXPECT_EQ(outlet_get(out), last);
        atom a[] = {S("x")};
        outlet_anything(out, gensym("int"), 1, a);  // removed records are gone for good
    }
    // One call for the typed outlet and one for the untyped; the second send of each round adds
    // none.
    EXPECT_EQ(removers_called, 2);
}

TEST_F(Outlets, MonitorSeesWhatTheReceiverGets)
{
    static std::vector<std::string> seen;
    seen.clear();
    kivclass* k = class_new("outlet_test_monitor", nullptr, nullptr, sizeof(recorder), nullptr, 0);
    class_addmethod(k, as_method(+[](recorder*, symbol* s, t_atom_long ac, atom* av) -> void* {
                        // Stores the selector and atoms as text while the call runs, so no pointer
                        // to the sender's atoms is kept.
                        seen.push_back(std::string(s->name) + atoms_text(static_cast<short>(ac), av));
                        return nullptr;
                    }),
                    "monitor", atomtype_cant, 0);
    class_register(gensym("nobox"), k);
    recorder* owner = obj(plain_class());
    recorder* r = obj(recorder_class());
    recorder* mon = obj(k);
    void* out = outlet_new(owner, "int");
    outlet_add(out, r);
    // The monitor is tied to the connection with r, and the removal below names the same receiver,
    // selector and number.
    outlet_addmonitor(out, mon, r, gensym("monitor"), 1);
    outlet_int(out, 3);
    atom list[] = {L(1), L(2)};
    outlet_list(out, gensym("mylist"), 2, list);
    outlet_removemonitor(out, r, gensym("monitor"), 1);
    outlet_int(out, 4);
    // The selector given was "mylist", but the monitor is told "list". The 4 is missing because
    // the monitor was removed before that send.
    EXPECT_THAT(seen, ElementsAre("int 3", "list 1 2"));
    EXPECT_THAT(calls(), ElementsAre("int 3", "int 1", "int 4"));  // r has no inlets: 2 is dropped
}

TEST_F(Outlets, CacheKeepsTenAtomsAndMarksTruncation)
{
    recorder* owner = obj(plain_class());
    recorder* r = obj(recorder_class());
    void* out = outlet_new(owner, nullptr);
    symbol* s = nullptr;
    t_atom_long serial = -1;

    // The serial starts at -1 on this side, so reading 0 below proves that it was written and that
    // this call was not counted.
    outlet_cache(out, gensym("lonely"), 0, nullptr);  // no connections: nothing recorded
    t_atom_long ac = 0;
    atom* av = nullptr;
    outlet_cache_getdata(out, &s, &ac, &av, &serial);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(serial, 0);

    outlet_add(out, r);
    std::vector<atom> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(L(i));
    outlet_cache(out, gensym("list"), 12, twelve.data());
    ac = 0;
    av = nullptr;
    // With a count of 0 and a null pointer, the call supplies the memory and the caller frees it.
    // The result 0x20 marks the cut, where a message that fits gives 0.
    EXPECT_EQ(outlet_cache_getdata(out, &s, &ac, &av, &serial), 0x20);
    EXPECT_EQ(s, gensym("list"));
    ASSERT_EQ(ac, 10);
    // Of the values 0 to 11 the first ten are kept, so the last one is 9.
    EXPECT_EQ(av[9].a_w.w_long, 9);
    sysmem_freeptr(av);
    EXPECT_EQ(serial, 1);

    atom one = L(42);
    outlet_cache(out, gensym("int"), 1, &one);
    atom buf[3];
    atom* bufp = buf;
    // With the caller's own buffer, the count goes in as its size, 3, and comes out as the number
    // of atoms written, 1.
    ac = 3;
    EXPECT_EQ(outlet_cache_getdata(out, &s, &ac, &bufp, &serial), 0);
    EXPECT_EQ(ac, 1);
    EXPECT_EQ(buf[0].a_w.w_long, 42);
    EXPECT_EQ(serial, 2);

    atom three[] = {L(1), L(2), L(3)};
    outlet_cache(out, gensym("list"), 3, three);
    // The size is now 1 while three atoms are cached, so the copy must stop after the first.
    ac = 1;
    outlet_cache_getdata(out, &s, &ac, &bufp, &serial);  // a one-atom buffer gets the first
    EXPECT_EQ(ac, 1);
    EXPECT_EQ(buf[0].a_w.w_long, 1);

    outlet_cache_clear(out);
    ac = 0;
    av = nullptr;
    outlet_cache_getdata(out, &s, &ac, &av, &serial);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(ac, 0);
    // Three messages were cached while a receiver was connected. Clearing empties the selector and
    // atoms but does not restart the serial.
    EXPECT_EQ(serial, 3);
}

// The cord told about each cached message: "setdata" holds the sending thread until released,
// then writes into the cord, so a cord freed while still being told is a use after free.
// Calls on the prober thread only count that the cord was told and return.
struct ProbeGate {
    // Set from inside the held "setdata" call. A promise can be fulfilled only once, so just one
    // call may take that path with a given gate.
    std::promise<void> entered;
    std::shared_future<void> release;
    void* outlet = nullptr;
    bool stopItself = false;
    // A default id matches no running thread, so until it is set nobody is treated as the prober.
    std::atomic<std::thread::id> prober{};
    std::atomic<int> probed{0};
};
// The method has no argument through which to pass the gate, so it goes through this global. It
// must be set before a gated cord is told anything.
ProbeGate* g_gate = nullptr;

void* gated_setdata(recorder* r, symbol*, void*, atom*)
{
    // Checked first, so that the prober neither blocks on the gate nor changes the tag, which the
    // test later reads.
    if (std::this_thread::get_id() == g_gate->prober.load()) {
        ++g_gate->probed;
        return nullptr;
    }
    if (g_gate->stopItself) {
        outlet_clear_eventprobe(g_gate->outlet, &r->ob);  // on the telling thread: must not wait for itself
    } else {
        g_gate->entered.set_value();
        g_gate->release.wait();
    }
    // A plain write after the wait, with no lock of its own. The test may read the tag because the
    // clear returns only once this call has ended.
    ++r->tag;
    return nullptr;
}

kivclass* gated_probe_class()
{
    // The class has a fixed name, so it is made on the first call and shared by later ones.
    static kivclass* k = [] {
        kivclass* c = class_new("outlet_test_gated_probe", nullptr, nullptr, sizeof(recorder), nullptr, 0);
        class_addmethod(c, as_method(&gated_setdata), "setdata", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    return k;
}

TEST_F(Outlets, ClearingTheEventProbeWaitsUntilNoOtherThreadStillTellsIt)
{
    recorder* owner = obj(plain_class());
    void* out = outlet_new(owner, nullptr);
    outlet_add(out, obj(recorder_class()));
    // Made outside the fixture, because the test itself must free it right after the clear.
    auto* probe = static_cast<recorder*>(make(gated_probe_class()));
    std::promise<void> release;
    ProbeGate gate;
    gate.release = release.get_future().share();
    gate.outlet = out;
    g_gate = &gate;
    outlet_set_eventprobe(out, &probe->ob);

    atom one = L(1);
    std::thread sender([&] { outlet_cache(out, gensym("int"), 1, &one); });
    // From here on the sender is known to be inside "setdata", so the clear below must overlap
    // with a call in progress.
    gate.entered.get_future().wait();
    // Released only once the clear is waiting: once it has taken the listener away (under the
    // outlet's lock, which it holds until it waits), a send of this thread no longer reaches the
    // cord. A clear that does not wait returns first.
    std::thread releaser([&] {
        // Has to come before this thread's first send, which would otherwise stop at the gate like
        // the sender's.
        gate.prober = std::this_thread::get_id();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Stops at the first send that leaves the count unchanged. With one send still heard, the
        // count goes 0, 1, 1 and the loop ends at the second send. The start value -1 forces at
        // least one send.
        for (int before = -1; before != gate.probed.load() && std::chrono::steady_clock::now() < limit;) {
            before = gate.probed.load();
            outlet_cache(out, gensym("int"), 1, &one);
        }
        EXPECT_LT(std::chrono::steady_clock::now(), limit) << "the clear never took the listener away";
        // Done after a timeout as well, so a failed check does not leave the sender blocked and
        // the joins waiting.
        release.set_value();
    });
    outlet_clear_eventprobe(out, &probe->ob);
    EXPECT_EQ(probe->tag, 1) << "the call in progress ended before the clear returned";
    outlet_cache(out, gensym("int"), 1, &one);
    EXPECT_EQ(probe->tag, 1) << "a cleared probe is not told";
    // Freed before the sender is joined, so the clear alone has to guarantee that no thread is
    // still using the cord.
    freeobject(probe);
    // Both threads use the gate and other locals of this test, so they are joined before any of
    // these go away.
    sender.join();
    releaser.join();
    // The id of a finished thread may be given to a later one, so it is not kept.
    gate.prober = std::thread::id{};

    // A cord that stops probing from its own "setdata" is not waited for.
    probe = static_cast<recorder*>(make(gated_probe_class()));
    gate.stopItself = true;
    outlet_set_eventprobe(out, &probe->ob);
    outlet_cache(out, gensym("int"), 1, &one);
    // Not told, since the first call took the listener away, and the tag stays at 1.
    outlet_cache(out, gensym("int"), 1, &one);
    EXPECT_EQ(probe->tag, 1);
    freeobject(probe);
    // The gate is a local, so the global must not outlive it.
    g_gate = nullptr;
}

void* counting_setdata(recorder* r, symbol*, void*, atom*)
{
    ++r->tag;
    return nullptr;
}

kivclass* counting_probe_class()
{
    static kivclass* k = [] {
        kivclass* c = class_new("outlet_test_counting_probe", nullptr, nullptr, sizeof(recorder), nullptr, 0);
        class_addmethod(c, as_method(&counting_setdata), "setdata", atomtype_cant, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    return k;
}

// One thread caches messages of every length while another reads them back, clears them and
// sets and clears the listener; the outlets are then freed with what they keep.
TEST_F(Outlets, CacheSurvivesASenderAndAReaderOnTwoThreads)
{
    recorder* owner = obj(plain_class());
    auto* probe = static_cast<recorder*>(make(counting_probe_class()));
    std::vector<atom> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(L(i));
    for (int round = 0; round < 20; ++round) {
        void* out = outlet_new(owner, nullptr);
        outlet_add(out, obj(recorder_class()));
        std::atomic<bool> done{false};
        std::thread sender([&] {
            // Lengths run from 0 to 12, so some messages are empty and those of 11 and 12 exceed
            // the ten atoms kept. Atom i holds the value i in each of them, so the reader can
            // check what it gets without knowing which message it was.
            for (int i = 0; i < 500; ++i)
                outlet_cache(out, gensym("list"), i % 13, twelve.data());
            done = true;
        });
        while (!done) {
            symbol* s = nullptr;
            // Reset on each pass, so that every read asks for a newly supplied copy, which is
            // freed below.
            t_atom_long ac = 0;
            atom* av = nullptr;
            t_atom_long serial = 0;
            outlet_cache_getdata(out, &s, &ac, &av, &serial);
            ASSERT_LE(ac, 10);
            for (t_atom_long i = 0; i < ac; ++i)
                ASSERT_EQ(atom_getlong(av + i), i);
            sysmem_freeptr(av);
            // Switched on and off while the sender runs, so that sends meet the listener being
            // set, present and being cleared.
            outlet_set_eventprobe(out, &probe->ob);
            outlet_cache_clear(out);
            outlet_clear_eventprobe(out, &probe->ob);
        }
        sender.join();
        // The sender has been joined, so no thread uses the outlet any more.
        freeobject(out);
    }
    // An outlet that only ever had a listener is freed with its record too.
    void* out = outlet_new(owner, nullptr);
    outlet_set_eventprobe(out, &probe->ob);
    freeobject(out);
    freeobject(probe);
}

// A value-object layer that knows one array, "arr1" = foo 1 2.
t_kiv_err fake_array(symbol* name, t_atom_long* ac, atom** av, long* found)
{
    *found = name == gensym("arr1");
    // On failure the count and array are left untouched. On success the array comes from
    // sysmem_newptr and no pointer to it is kept here.
    if (!*found)
        return -1;
    *ac = 3;
    *av = reinterpret_cast<atom*>(sysmem_newptr(3 * sizeof(atom)));
    (*av)[0] = S("foo");
    (*av)[1] = L(1);
    (*av)[2] = L(2);
    return 0;
}

TEST_F(Outlets, ArrayToAnAnythingReceiverArrivesAsItsFirstSymbol)
{
    kiv::objects::value_object_seam fake{};
    fake.arrayobj_toatomlist = fake_array;
    // The layer is a local, so it has to be taken out again before the test returns.
    kiv::objects::value_object_seam_set(&fake);
    recorder* owner = obj(plain_class());
    recorder* r = obj(anything_only_class());
    void* out = outlet_new(owner, nullptr);
    outlet_add(out, r);
    // The array foo 1 2 arrives as the message foo with arguments 1 and 2, not as "array arr1".
    EXPECT_EQ(outlet_array(out, gensym("arr1")), 1);
    // The name is known to the fake only as an array, so sending it as a dictionary returns 0 and
    // reaches no receiver.
    EXPECT_EQ(outlet_object(out, gensym("dictionary"), gensym("arr1")), 0);
    EXPECT_EQ(outlet_array(out, gensym("missing")), 1);  // not found: the plain message
    kiv::objects::value_object_seam_set(nullptr);
    EXPECT_THAT(calls(), ElementsAre("anything foo 1 2", "anything array missing"));
}

}  // namespace
