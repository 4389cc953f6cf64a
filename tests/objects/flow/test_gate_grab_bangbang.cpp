// gate routes its right inlet to the open outlet; grab catches what another object answers;
// bangbang turns any message into bangs from right to left.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/named_test_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// Catchers on every outlet of a box, outlet 0 first.
std::vector<std::unique_ptr<Caught>> catch_all(void* box)
{
    std::vector<std::unique_ptr<Caught>> out;
    for (long i = 0; i < outlet_count(box); ++i)
        out.push_back(std::make_unique<Caught>(box, i));
    return out;
}

struct GateRow {
    const char* args;
    long outlets;
    std::vector<const char*> steps;  // "L msg" to the left inlet, "R msg" to the right one
    std::vector<Lines> expected;     // per outlet
};

TEST(Gate, RoutesTheRightInletToTheOpenOutlet)
{
    // Control values count outlets from 1, with 0 as closed. In the first row 2 opens outlet index
    // 1, 5 is limited to 3, -1 opens the first outlet, and bang reports the state, 1, there. next
    // steps on and wraps from the last outlet to the first; from closed it opens the first. 0.9 is
    // cut to 0 and closes the gate. set takes inlet, outlet and gain counted from 0: "0 0 1."
    // opens the first outlet, while outlet -1 or gain 0 lets nothing through. The last row shows
    // the limit of 100 outlets.
    const GateRow rows[] = {
        {"3", 3, {"L int 2", "R int 10", "L int 5", "R int 11", "L int -1", "R int 12", "L bang", "L int 0", "R int 13"},
         {{"int 12", "int 1"}, {"int 10"}, {"int 11"}}},
        {"2 1", 2, {"R foo 1", "L next", "R foo 2", "L next", "R foo 3"}, {{"foo 1", "foo 3"}, {"foo 2"}}},
        {"", 1, {"R int 1", "L next", "R list 1 2", "L float 0.9", "R bang"}, {{"list 1 2"}}},
        {"2 9", 2, {"R int 1", "L set 0 0 1.", "R int 2", "L set 0 -1 1.", "R int 3", "L set 0 1 0.", "R int 4"},
         {{"int 2"}, {"int 1"}}},
        {"150", 100, {}, {}},
    };
    for (const GateRow& r : rows) {
        void* g = make_box("gate", r.args);
        ASSERT_NE(g, nullptr) << r.args;
        EXPECT_EQ(outlet_count(g), r.outlets) << r.args;
        EXPECT_EQ(inlet_count(g), 2) << r.args;
        auto caught = catch_all(g);
        for (const char* step : r.steps)
            send(g, step + 2, step[0] == 'L' ? 0 : 1);
        for (std::size_t i = 0; i < r.expected.size(); ++i)
            EXPECT_EQ(caught[i]->log, r.expected[i]) << r.args << " outlet " << i;
        // Outlets without an expected log must have stayed silent, which for the last row means
        // all 100 of them.
        for (std::size_t i = r.expected.size(); i < caught.size(); ++i)
            EXPECT_TRUE(caught[i]->log.empty()) << r.args << " outlet " << i;
        object_free(g);
    }
}

// The routing description written by "getconnections", and read back by "setdictionary".
TEST(Gate, ConnectionsDictionary)
{
    void* g = make_box("gate", "3 2");
    t_dictionary* d = dictionary_new();
    object_method(g, gensym("getconnections"), d);
    for (auto [key, value] : {std::pair{"numins", 1}, {"numouts", 3}, {"exclusive", 3}, {"offset", 1}, {"enablegain", 0}}) {
        // None of the expected values is -99, so a lookup that leaves v untouched cannot pass, not
        // even for enablegain, where 0 is expected.
        t_atom_long v = -99;
        EXPECT_EQ(dictionary_getlong(d, gensym(key), &v), 0) << key;
        EXPECT_EQ(v, value) << key;
    }
    long ac = 0;
    atom* av = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, gensym("connections"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    auto* c = static_cast<t_dictionary*>(atom_getobj(av));
    t_atom_long in = -1, out = -1;
    double gain = 0;
    dictionary_getlong(c, gensym("in"), &in);
    dictionary_getlong(c, gensym("out"), &out);
    dictionary_getfloat(c, gensym("gain"), &gain);
    EXPECT_EQ(in, 0);
    // The gate was made with outlet 2 open; the dictionary counts from 0 and so holds 1.
    EXPECT_EQ(out, 1);
    EXPECT_EQ(gain, 1.0);

    // Read back into a closed gate: the same outlet opens.
    void* other = make_box("gate", "3");
    object_method(other, gensym("setdictionary"), d);
    // Only the second outlet is watched, since the dictionary should open that one in a gate that
    // starts closed.
    Caught second(other, 1);
    send(other, "int 4", 1);
    EXPECT_EQ(second.log, (Lines{"int 4"}));
    // Entries that are no routing dictionaries change nothing.
    t_dictionary* odd = dictionary_new();
    dictionary_appendstring(odd, gensym("connections"), "x");
    object_method(other, gensym("setdictionary"), odd);
    dictionary_deleteentry(odd, gensym("connections"));
    dictionary_appendlong(odd, gensym("connections"), 7);
    object_method(other, gensym("setdictionary"), odd);
    send(other, "int 5", 1);
    EXPECT_EQ(second.log, (Lines{"int 4", "int 5"}));
    freeobject(odd);
    // Closed: no "connections"; an empty dictionary closes.
    t_dictionary* closed = dictionary_new();
    object_method(other, gensym("setdictionary"), closed);
    t_dictionary* written = dictionary_new();
    object_method(other, gensym("getconnections"), written);
    EXPECT_EQ(dictionary_hasentry(written, gensym("connections")), 0);
    freeobject(written);
    freeobject(closed);
    freeobject(d);
    object_free(other);
    object_free(g);
}

TEST(Gate, HoverTextsFollowTheState)
{
    expect_hover_texts("gate", "2 2", {{1, 0, " 0 Closes gate, Non-zero Opens Gate Outlet"},
                                       {1, 1, " Incoming Gated Messages"},
                                       {2, 0, "Gate Output 1 (Currently Closed)"},
                                       {2, 1, "Gate Output 2 (Currently Open)"}});
}

// Adds 5 to an int and sends the sum out of its outlet.
struct Adder {
    object ob;
    void* outlet;
};

void adder_int(Adder* x, t_atom_long n)
{
    outlet_int(x->outlet, n + 5);
}

void* make_adder()
{
    // The class is made on the first call and shared by all later adders; each call returns a new
    // object, which the caller frees.
    static kivclass* c = test_class("named_test_adder", sizeof(Adder), {{to_method(&adder_int), "int", atomtype_long}});
    auto* x = static_cast<Adder*>(object_alloc(c));
    x->outlet = outlet_new(x, nullptr);
    return x;
}

TEST(Grab, TheGrabbedObjectAnswersThroughTheGrab)
{
    void* g = make_box("grab", "");
    ASSERT_EQ(outlet_count(g), 2);
    void* plus = make_box("+", "5");
    ASSERT_NE(plus, nullptr);
    // The cable from the grab's right outlet chooses the object to be grabbed. The answer 3 + 5 =
    // 8 then leaves the grab's left outlet, and the catcher on the + box's own outlet stays empty.
    outlet_add(outlet_nth(g, 1), plus);
    Caught result(g, 0);
    Caught cords(plus, 0);
    send(g, "int 3");
    EXPECT_EQ(result.log, (Lines{"int 8"}));
    EXPECT_TRUE(cords.log.empty());
    // The + box's own cords are back afterwards.
    object_method(plus, gensym("int"), reinterpret_cast<void*>(1));
    EXPECT_EQ(cords.log, (Lines{"int 6"}));
    object_free(g);
    object_free(plus);
}

// An outlet carries at most 32,767 atoms: a longer message is refused, never cut to its
// count modulo 65,536.
TEST(Grab, MessagesTooLongForAnOutletAreRefused)
{
    void* g = make_box("grab", "");
    Caught grabbed(g, 1);
    // The first length is the largest allowed and the second is one above it. 65538 modulo 65,536
    // is 2, so a count cut to 16 bits would show up as a short list instead of an error.
    for (long n : {32767L, 32768L, 65538L}) {
        std::vector<atom> av(static_cast<std::size_t>(n));
        for (atom& a : av)
            atom_setlong(&a, 1);
        grabbed.log.clear();
        console().take();
        object_method_typed(g, gensym("list"), n, av.data(), nullptr);
        if (n <= 32767) {
            ASSERT_EQ(grabbed.log.size(), 1u) << n;
            // Each atom prints as a space and a 1, so the full message has 4 + 2 * 32767 = 65538
            // characters.
            EXPECT_EQ(grabbed.log[0].size(), std::string("list").size() + 2 * static_cast<std::size_t>(n)) << n;
        } else {
            EXPECT_TRUE(grabbed.log.empty()) << n;
            EXPECT_NE(console().first_error().find("too long"), std::string::npos) << n;
        }
    }
    object_free(g);
}

TEST(Grab, ByNameThroughEveryReceive)
{
    void* g = make_box("grab", "1 grabbed");
    // With a name given as second argument the grab has no right outlet, because the symbol finds
    // the objects instead of a cable.
    ASSERT_EQ(outlet_count(g), 1);
    void* r1 = make_box("receive", "grabbed");
    void* r2 = make_box("receive", "grabbed");
    void* a1 = make_adder();
    void* a2 = make_adder();
    outlet_add(outlet_nth(r1, 0), a1);
    outlet_add(outlet_nth(r2, 0), a2);
    Caught result(g, 0);
    Caught cords(a1, 0);
    send(g, "int 1");
    // One message gives two answers, one from the adder below each receive, both 1 + 5 = 6.
    EXPECT_EQ(result.log, (Lines{"int 6", "int 6"}));
    EXPECT_TRUE(cords.log.empty());
    // Bound to an object that is not a hub: it is grabbed directly.
    void* direct = make_adder();
    gensym("grabdirect")->binding = direct;
    message(g, "set grabdirect");
    result.log.clear();
    send(g, "int 2");
    EXPECT_EQ(result.log, (Lines{"int 7"}));
    gensym("grabdirect")->binding = nullptr;
    object_free(direct);
    object_free(g);
    // The receives go before the adders they are cabled to, so no cable is left pointing at a
    // freed object.
    object_free(r2);
    object_free(r1);
    object_free(a2);
    object_free(a1);
}

TEST(Bangbang, BangsFromRightToLeft)
{
    // The argument is held between 2 and 40 outlets: 0 and -4 give 2, and 100 gives 40.
    for (auto [args, outlets] : {std::pair{"0", 2L}, {"100", 40L}, {"3", 3L}, {"-4", 2L}}) {
        void* b = make_box("bangbang", args);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(outlet_count(b), outlets) << args;
        object_free(b);
    }
    void* b = make_box("b", "3");
    ASSERT_NE(b, nullptr);
    Lines order;
    std::vector<std::unique_ptr<Tag>> tags;
    const char* names[] = {"left", "middle", "right"};
    for (long i = 0; i < 3; ++i) {
        tags.push_back(std::make_unique<Tag>(b, order, names[i]));
        // A new tag hangs on outlet 0, so it is taken off there and put on outlet i. All three
        // write to the one order log, which makes the sequence across outlets visible; separate
        // logs would not show it.
        outlet_rm(outlet_nth(b, 0), tags.back()->object());
        outlet_add(outlet_nth(b, i), tags.back()->object());
    }
    for (const char* m : {"bang", "int 4", "foo 1"}) {
        order.clear();
        send(b, m);
        EXPECT_EQ(order, (Lines{"right: bang", "middle: bang", "left: bang"})) << m;
    }
    object_free(b);
}

}  // namespace
}  // namespace kiv::test
