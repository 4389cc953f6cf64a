// Inlets and proxies: order in the owner's list, typed and forwarding delivery, the obex
// container, and the inlet number proxies publish per thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kernel/objects/outlet_test_support.h"
#include "messages/inlet_internal.h"
#include "support/atoms.h"
#include "support/log_capture.h"

namespace {

using ::testing::ElementsAre;
using namespace kiv::test;
using kiv::objects::t_inlet;
using kiv::objects::t_proxy;

// Deliveries are logged through calls(), which outlives a single test, so it is emptied before
// each one; the ElementsAre checks compare the whole log and would fail on leftovers.
class Inlets : public ::testing::Test {
protected:
    void SetUp() override { calls().clear(); }
};

TEST_F(Inlets, ProxiesStandLeftToRightWhateverTheCallUsed)
{
    using maker = void* (*)(void*, t_atom_long, t_atom_long*);
    struct Case {
        const char* what;
        maker make_proxy;
        std::vector<t_atom_long> numbers;
    };
    // The two makers get opposite number orders, 3 2 1 against 1 2 3, and must still build the
    // same list, so one set of checks serves both.
    const Case cases[] = {{"proxy_new right to left", proxy_new, {3, 2, 1}},
                          {"proxy_append left to right", proxy_append, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder* x = make(recorder_class());
        // Starts at -1 so that the 0 checked after the loop can only have been written while the
        // proxies were made.
        t_atom_long current = -1;
        std::vector<void*> proxies;
        for (t_atom_long n : c.numbers)
            proxies.push_back(c.make_proxy(x, n, &current));
        EXPECT_EQ(current, 0);
        // Three proxies plus the leftmost inlet make four. The leftmost one has no inlet structure
        // of its own: position 0 yields the object itself.
        EXPECT_EQ(inlet_count(x), 4);
        EXPECT_EQ(inlet_nth(x, 0), x);
        for (t_atom_long i = 1; i <= 3; ++i) {
            auto in = static_cast<t_inlet*>(inlet_nth(x, i));
            ASSERT_NE(in, nullptr);
            // A proxy is reached through its inlet, whose target is the proxy; the number held
            // there must equal the position in the list.
            EXPECT_EQ(static_cast<t_proxy*>(in->target)->number, i);
        }
        // Positions run from 0 to count - 1, so with four inlets 4 is the first one past the end
        // and gives null.
        EXPECT_EQ(inlet_nth(x, 4), nullptr);
        for (void* p : proxies)
            proxy_delete(p);
        EXPECT_EQ(inlet_count(x), 1);
        freeobject(x);
    }
}

// An object with proxy inlet 2 whose outlet feeds its own leftmost inlet.
struct master {
    // The header has to come first, because the memory from object_alloc is used both as an object
    // and as this struct.
    object ob;
    void* out;
    t_atom_long current;
    std::vector<t_atom_long>* seen;
};

// Records the inlet number before and after its own send. The second reading shows whether the
// number was put back once the nested delivery returned; sending n - 1 ends the recursion at 0.
void* master_int(master* x, t_atom_long n)
{
    x->seen->push_back(proxy_getinlet(x));
    if (n > 0) {
        outlet_int(x->out, n - 1);
        x->seen->push_back(proxy_getinlet(x));
    }
    return nullptr;
}

TEST_F(Inlets, ProxyNumberIsZeroForAMessageComingBackIntoTheLeftmostInlet)
{
    // The function-local static registers the class once per process, however often the test body
    // runs.
    static kivclass* k = [] {
        kivclass* c = class_new("inlet_test_master", nullptr, nullptr, sizeof(master), nullptr, 0);
        class_addmethod(c, as_method(&master_int), "int", atomtype_long, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    std::vector<t_atom_long> seen;
    auto x = static_cast<master*>(object_alloc(k));
    x->seen = &seen;
    void* p = proxy_new(x, 2, &x->current);
    x->out = outlet_new(x, "int");
    // The connection goes to the object itself, not to the proxy, so what the outlet sends arrives
    // at the leftmost inlet and must read as 0.
    outlet_add(x->out, x);

    recorder* other = make(recorder_class());
    EXPECT_EQ(proxy_getinlet(other), 0);
    // A send first, so that the thread's stack limit is known and the outlet's send could
    // take its quiet form: a proxy delivering must still bracket it.
    void* warm = outlet_new(other, "int");
    outlet_int(warm, 0);
    inlet_int(static_cast<t_inlet*>(proxy_getinletptr(p)), 1);
    // The 1 enters through proxy 2 and records 2; the outlet sends 0 back into the left inlet,
    // which records 0 and sends nothing; back in the outer call the number is 2 again.
    EXPECT_THAT(seen, ElementsAre(2, 0, 2));
    EXPECT_EQ(proxy_getinlet(x), 0);  // no delivery in progress
    EXPECT_EQ(x->current, 0);

    outlet_rm(x->out, x);
    proxy_delete(p);
    freeobject(x);
    freeobject(other);
}

TEST_F(Inlets, TypedInletsConvertAndRefuse)
{
    recorder* x = make(recorder_class());
    void* fin = floatin(x, 1);
    void* iin = intin(x, 1);
    // The int inlet cuts 2.9 down to 2 rather than rounding to 3, and the float inlet turns the
    // int 3 into 3.000000. Each calls the method named after its type and number, in1 or ft1.
    inlet_float(iin, 2.9);
    inlet_int(fin, 3);
    EXPECT_THAT(calls(), ElementsAre("in1 2", "ft1 3.000000"));

    LogCapture log;
    atom a = S("x");
    inlet_anything(iin, gensym("foo"), 1, &a);
    EXPECT_TRUE(log.contains("inlet: wrong message or type"));
    // A result of 0 means the inlet takes the message and 1 means it refuses. An int inlet takes
    // list and float as well, but not an unknown selector such as foo.
    EXPECT_EQ(inlet_checkin(iin, gensym("list")), 0);
    EXPECT_EQ(inlet_checkin(iin, gensym("float")), 0);
    EXPECT_EQ(inlet_checkin(iin, gensym("foo")), 1);
    EXPECT_EQ(intin(x, 10), nullptr);
    EXPECT_TRUE(log.contains("inlet 10 out of range"));

    // The log still holds in1 and ft1 from above, and the next check compares all of it.
    calls().clear();
    void* fwd = inlet_new(x, nullptr);  // forwards to x
    inlet_int(fwd, 4);
    inlet_anything(fwd, gensym("bar"), 1, &a);
    EXPECT_THAT(calls(), ElementsAre("int 4", "anything bar x"));
    freeobject(x);
}

TEST_F(Inlets, ObexContainerGivesWayToTheFirstInletAndComesBack)
{
    recorder* x = make(recorder_class());
    // Storing a value before there is an inlet puts the obex into the place where inlets are
    // listed, yet it must not be counted or returned as one.
    object_obex_storelong(x, gensym("kept"), 77);  // the obex sits in a container
    EXPECT_EQ(inlet_count(x), 0);
    EXPECT_EQ(inlet_nth(x, 0), nullptr);

    void* in = intin(x, 1);
    // One added inlet gives a count of two, since the leftmost inlet is counted as soon as another
    // exists.
    EXPECT_EQ(inlet_count(x), 2);
    EXPECT_EQ(inlet_nth(x, 1), in);
    t_atom_long v = 0;
    EXPECT_EQ(object_obex_lookuplong(x, gensym("kept"), &v), 0);
    EXPECT_EQ(v, 77);

    inlet_delete(in);
    // The count falls back to 0, not to 1 as in the proxy test, where nothing was stored in the
    // obex. The value is looked up again, with v reset first, to show that it survived the change
    // back.
    EXPECT_EQ(inlet_count(x), 0);
    v = 0;
    EXPECT_EQ(object_obex_lookuplong(x, gensym("kept"), &v), 0);
    EXPECT_EQ(v, 77);
    freeobject(x);

    kivclass* c = class_new("inlet_test_noleft", nullptr, nullptr, sizeof(recorder), nullptr, 0);
    class_setnoinlet(c);
    class_register(gensym("nobox"), c);
    auto y = static_cast<recorder*>(object_alloc(c));
    inlet_new(y, nullptr);
    inlet_new(y, nullptr);
    // A class marked with class_setnoinlet has no leftmost inlet to add, so two inlets count as
    // two and not three.
    EXPECT_EQ(inlet_count(y), 2);
    freeobject(y);
}

TEST_F(Inlets, ConnectionTableFollowsConnectsAndNotifiesRealSenders)
{
    // Static because the method below is a lambda turned into a plain function pointer, which
    // cannot capture a local. It is cleared since statics keep their contents between runs.
    static std::vector<void*> told;
    told.clear();
    kivclass* k = class_new("inlet_test_userconnect", nullptr, nullptr, sizeof(recorder), nullptr, 0);
    class_addmethod(k, as_method(+[](recorder*, void* outlet) -> void* { told.push_back(outlet); return nullptr; }),
                    "userconnect", atomtype_cant, 0);
    class_register(gensym("nobox"), k);

    recorder* sender = make(k);
    recorder* bridge = make(plain_class());
    void* src = outlet_new(sender, nullptr);
    void* bridge_out = outlet_new(bridge, nullptr);
    void* bridge_in = inlet4(bridge, bridge_out, nullptr, nullptr);  // forwards into the outlet
    inlet_chain(bridge_in);
    outlet_add(src, bridge_in);
    outlet_notify(bridge_out);  // reaches the sender through the chain
    // The notification starts at bridge_out but the sender is told about src, its own outlet,
    // because the chained inlet leads back to whatever is connected to it.
    EXPECT_THAT(told, ElementsAre(src));

    LogCapture log;
    inlet_chain(inlet4(bridge, sender, nullptr, nullptr));  // not an outlet: refused
    EXPECT_TRUE(log.contains("inlet_chain: target is not an outlet"));

    recorder* r = make(recorder_class());
    outlet_add(bridge_out, r);
    calls().clear();
    // The 5 leaves src, enters bridge_in, which forwards it into bridge_out, and from there
    // reaches r as an ordinary int.
    outlet_int(src, 5);  // through the bridge inlet, out of its outlet
    EXPECT_THAT(calls(), ElementsAre("int 5"));

    outlet_rm(src, bridge_in);
    EXPECT_EQ(static_cast<t_inlet*>(bridge_in)->connections, nullptr);
    freeobject(sender);
    freeobject(bridge);
    freeobject(r);
}

// A nesting master with proxies 2 and 3: its outlet `out` feeds its own proxy 3, `spy_out`
// feeds a spy that records the master's inlet number as the spy sees it.
struct nester {
    object ob;
    void* out;
    void* spy_out;
    t_atom_long current;
};
// spy_int receives only the spy, so the nester and the list are passed through these pointers.
// They are per thread, as each run sets its own.
thread_local nester* t_nester = nullptr;
thread_local std::vector<t_atom_long>* t_seen = nullptr;
void* nester_int(nester* x, t_atom_long n)
{
    t_seen->push_back(proxy_getinlet(x));
    if (n > 0)
        outlet_int(x->out, n - 1);
    outlet_int(x->spy_out, 0);
    t_seen->push_back(proxy_getinlet(x));
    return nullptr;
}
// Adding 100 sets the spy's readings apart from the nester's own: 100 means the spy read inlet
// number 0.
void* spy_int(recorder*, t_atom_long)
{
    t_seen->push_back(100 + proxy_getinlet(t_nester));
    return nullptr;
}

// Every send made while a proxy delivers is bracketed, nested deliveries included, on a new
// thread whose first send is inside the delivery, after a first send, and on the main thread.
TEST(ProxyBrackets, NestedDeliveriesOnAnyThreadFromTheFirstSend)
{
    static kivclass* k =
        registered_class("inlet_test_nester", sizeof(nester), {{as_method(&nester_int), "int", atomtype_long}});
    static kivclass* spyk = registered_class("inlet_test_spy", sizeof(recorder),
                                             {{as_method(&spy_int), "int", atomtype_long}});
    auto run = [](bool warm) {
        std::vector<t_atom_long> seen;
        t_seen = &seen;
        auto x = static_cast<nester*>(object_alloc(k));
        t_nester = x;
        // proxy_new builds from right to left, so proxy 3 is made before proxy 2.
        void* p3 = proxy_new(x, 3, &x->current);
        void* p2 = proxy_new(x, 2, &x->current);
        x->out = outlet_new(x, "int");
        x->spy_out = outlet_new(x, "int");
        recorder* spy = make(spyk);
        outlet_add(x->out, proxy_getinletptr(p3));
        outlet_add(x->spy_out, spy);
        if (warm) {
            recorder* other = make(recorder_class());
            void* w = outlet_new(other, "int");
            outlet_int(w, 0);
            freeobject(other);
        }
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            seen.clear();
            inlet_int(static_cast<t_inlet*>(proxy_getinletptr(p2)), 1);
            // The 1 enters proxy 2 and records 2. The send of 0 enters proxy 3: 3, the spy's 100,
            // then 3 again. Back outside, the spy adds 100 and the last reading is 2. The spy
            // reads 0 each time because a send hides the number of the delivery around it.
            EXPECT_THAT(seen, ElementsAre(2, 3, 100, 3, 100, 2));
            seen.clear();
            outlet_int(x->spy_out, 0);
            EXPECT_THAT(seen, ElementsAre(100));
        }
        outlet_rm(x->out, proxy_getinletptr(p3));
        outlet_rm(x->spy_out, spy);
        proxy_delete(p2);
        proxy_delete(p3);
        freeobject(x);
        freeobject(spy);
    };
    for (bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm" : "first send inside the delivery");
        // Each case needs a new thread, since a thread that has already sent something can no
        // longer test a first send made inside a delivery.
        std::thread t(run, warm);
        t.join();
    }
    run(true);
}
}  // namespace
