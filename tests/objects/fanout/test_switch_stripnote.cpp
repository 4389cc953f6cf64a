// switch wires its open data inlet to the outlet and tells its clients when the choice
// changes; stripnote passes note pairs whose velocity is not 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/box_steps_support.h"

namespace kiv::test {
namespace {

using Lines = std::vector<std::string>;

// Drives switch and stripnote with message steps and compares the outlet output. For switch the
// tests cover routing, the limits on its input count, the notifications sent to attached clients,
// and its state passed to a second switch through a dictionary. Input 0 means closed, and bang
// reports the present choice, which the steps use to look at the state. For stripnote they follow
// a stored velocity that decides whether a pitch passes.
TEST(SwitchBox, TheChosenInputPasses)
{
    // A negative choice counts by its size, so -2 opens input 2, and 7 is held at the last input,
    // 3. next goes from 3 round to 1, and from closed to 1. "set" counts inputs from 0, so "set 1
    // 0 1" opens input 2 and a gain of 0 closes. An output or input outside the range, or a
    // missing gain, leaves the switch closed here. A starting choice of 9 with two inputs becomes
    // 2.
    run_cases({
        {"switch", "3 1", {{1, "int 5", {"0: int 5"}}, {2, "int 6", {}}, {0, "bang", {"0: int 1"}}}},
        {"switch", "3",
         {{1, "int 1", {}},
          {0, "int -2", {}},
          {2, "foo 1", {"0: foo 1"}},
          {1, "int 1", {}},
          {0, "int 7", {}},
          {3, "list 1 2", {"0: list 1 2"}},
          {0, "bang", {"0: int 3"}},
          {0, "next", {}},
          {1, "bang", {"0: bang"}},
          {0, "int 0", {}},
          {1, "int 1", {}},
          {0, "bang", {"0: int 0"}},
          {0, "next", {}},
          {0, "bang", {"0: int 1"}},
          {0, "float 2.9", {}},
          {2, "int 9", {"0: int 9"}}}},
        // "set": input from 0, output, gain.
        {"switch", "3",
         {{0, "set 1 0 1", {}},
          {2, "int 1", {"0: int 1"}},
          {0, "set 1 0 0", {}},
          {2, "int 2", {}},
          {0, "set 0 1 1", {}},
          {0, "set 3 0 1", {}},
          {0, "set 0 0", {}},
          {0, "bang", {"0: int 0"}},
          {0, "set 2 0 on", {}},
          {3, "int 3", {"0: int 3"}}}},
        {"switch", "2 9", {{0, "bang", {"0: int 2"}}}},
    });
}

// Indexes of "set" that are symbols read as their leading number, else 0, and post nothing;
// a gain that is not a number opens.
TEST(SwitchBox, SetWithSymbolsRoutesQuietly)
{
    console().take();
    // "in" and "out" both read as 0, so the first step opens input 1, and "2x" reads as 2, which
    // opens input 3. "1x" as output reads as 1, which does not exist, so that step leaves the
    // switch closed.
    run_cases({
        {"switch", "3",
         {{0, "set in out 1", {}},
          {1, "int 1", {"0: int 1"}},
          {0, "set 2x 0 on", {}},
          {0, "bang", {"0: int 3"}},
          {0, "set 0 out 0", {}},
          {0, "bang", {"0: int 0"}},
          {0, "set 1 1x on", {}},
          {0, "bang", {"0: int 0"}}}},
    });
    EXPECT_EQ(console().take(), Lines{});
}

TEST(SwitchBox, InputCountIsClamped)
{
    // The count is held between 2 and 100, and a missing argument gives 2. The inlets number one
    // more because inlet 0 takes the choice.
    for (auto [args, inputs] : {std::pair{"200", 100L}, {"0", 2L}, {"1", 2L}, {"", 2L}, {"3", 3L}, {"100", 100L}}) {
        void* s = make_box("switch", args);
        ASSERT_NE(s, nullptr) << args;
        EXPECT_EQ(inlet_count(s), inputs + 1) << args;
        EXPECT_EQ(outlet_count(s), 1) << args;
        object_free(s);
    }
}

// A client that records the notifications it receives. The vector belongs to the test and must
// outlive the listener.
struct Listener {
    object ob;
    Lines* heard;
};

void listener_notify(Listener* x, symbol*, symbol* msg, void*, void*)
{
    // Keeps only the name of the message, in order of arrival.
    x->heard->push_back(msg->name);
}

TEST(SwitchBox, ConnectionsChangedOnlyForChoicesMadeByIntAndNext)
{
    static kivclass* c = [] {
        kivclass* k = class_new("fanout_test_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        class_addmethod(k, to_method(&listener_notify), "notify", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    Lines heard;
    auto* l = static_cast<Listener*>(object_alloc(c));
    l->heard = &heard;
    void* s = make_box("switch", "3");
    // Without this attachment the listener would hear nothing from the switch.
    ASSERT_EQ(object_attach_byptr_register(l, s, gensym("nobox")), 0);
    struct Row {
        const char* message;
        Lines heard;
    };
    // The rows run on one switch in this order. "set" changes the choice without telling clients,
    // the int, next and float rows each move to another input and tell them once, and bang only
    // reports.
    for (const Row& r : {Row{"set 1 0 1", {}}, Row{"set 1 0 0", {}}, Row{"int 2", {"connectionschanged"}},
                         Row{"next", {"connectionschanged"}}, Row{"float 1.5", {"connectionschanged"}},
                         Row{"bang", {}}}) {
        // Cleared for each row, so that a row sees only its own notifications.
        heard.clear();
        send(s, r.message);
        EXPECT_EQ(heard, r.heard) << r.message;
    }
    object_free(s);
    object_free(l);
}

TEST(SwitchBox, ConnectionsDictionaryRoundTrip)
{
    void* s = make_box("switch", "4 3");
    t_dictionary* d = dictionary_new();
    object_method(s, gensym("getconnections"), d);
    for (auto [key, value] : {std::pair{"numins", 4}, {"numouts", 1}, {"exclusive", 3}, {"offset", 1}, {"enablegain", 0}}) {
        // An impossible start value, so that a key that was not filled in cannot pass for the
        // expected 0 of "enablegain".
        t_atom_long v = -99;
        EXPECT_EQ(dictionary_getlong(d, gensym(key), &v), 0) << key;
        EXPECT_EQ(v, value) << key;
    }
    // The second switch starts closed, so input 3 can only have been opened by the dictionary
    // taken from the first one.
    BoxPatch probe("switch", "4");
    object_method(probe.box(), gensym("setdictionary"), d);
    EXPECT_EQ(probe.send("int 7", 3), (Lines{"0: int 7"}));
    EXPECT_EQ(probe.send("int 7", 2), Lines{});
    // No "connections": closed.
    t_dictionary* empty = dictionary_new();
    object_method(probe.box(), gensym("setdictionary"), empty);
    EXPECT_EQ(probe.send("bang"), (Lines{"0: int 0"}));
    freeobject(empty);
    freeobject(d);
    object_free(s);
}

TEST(SwitchBox, HoverTexts)
{
    // The arguments "2 2" start with input 2 chosen, which is why the texts call input 1 closed
    // and input 2 open.
    expect_hover_texts("switch", "2 2",
                       {{1, 0, "0 Turns switch Off, Non-zero Selects Input"},
                        {1, 1, "Switch Input 1 (Currently Closed)"},
                        {1, 2, "Switch Input 2 (Currently Open)"},
                        {2, 0, "Output if Open Input Receives Anything"}});
}

TEST(StripnoteBox, PassesOnlyNotesWithVelocity)
{
    // The velocity inlet only stores its value, and a pitch triggers the output, velocity from the
    // right outlet first. The stored velocity serves for later pitches until it is replaced.
    // Floats are cut toward zero, so 61.9 gives 61 and -5.5 gives -5, and a negative velocity
    // passes because only 0 is held back.
    run_cases({
        {"stripnote", "",
         {{1, "int 0", {}},
          {0, "int 60", {}},
          {1, "int 100", {}},
          {0, "int 60", {"1: int 100", "0: int 60"}},
          {0, "int 62", {"1: int 100", "0: int 62"}},
          {0, "float 61.9", {"1: int 100", "0: int 61"}},
          {1, "float -5.5", {}},
          {0, "int 1", {"1: int -5", "0: int 1"}}}},
    });
    expect_hover_texts("stripnote", "",
                       {{1, 0, " Pitch (from notein Left Outlet)"},
                        {1, 1, " Velocity (from notein Velocity Outlet)"},
                        {2, 0, " Pitch"},
                        {2, 1, " Velocity if Note-on Message"}});
}

}  // namespace
}  // namespace kiv::test
