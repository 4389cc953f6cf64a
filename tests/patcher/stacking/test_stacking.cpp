// Stacking order of boxes: background boxes stay behind the foreground, the moves a box
// can make, and requests made while the box list is being walked.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kiv/linklist.h"
#include "patcher/support/view_fixture.h"

namespace kiv::test {
namespace {

// Checks the order of p->boxes, where index 0 is the back, after moves, relative placement,
// deferred requests and loading. The fixture makes three foreground and two background boxes, and
// restart() puts them into the order kStart spells out. Tests then call the jbox functions and
// compare order(), a string of box names from back to front, with the expected one. The view made
// in SetUp lets them also check which requests are announced.
class StackingTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        for (const char* n : {"f1", "f2", "f3"})
            boxes[n] = &named(n)->b;
        for (const char* n : {"bg1", "bg2"})
            boxes[n] = &named(n, Spec{.cls = "tbox_bg"})->b;
        // Creation order is not the order the tests start from, so it is set by hand. The journal
        // is cleared last, after the view exists.
        restart();
        new_view(p);
        heard().clear();
    }

    // The starting order, back to front.
    void restart()
    {
        // Each box is taken out and put back at the end, so after five rounds the list has exactly
        // this sequence. Working on the list directly avoids the functions under test. A box
        // outside these five is not moved.
        for (const char* n : {"bg2", "bg1", "f1", "f2", "f3"}) {
            linklist_chuckobject(p->boxes, boxes[n]);
            linklist_append(p->boxes, boxes[n]);
        }
    }

    std::string order() const
    {
        std::string out;
        for (t_atom_long i = 0, n = linklist_getsize(p->boxes); i < n; ++i) {
            auto b = static_cast<t_jbox*>(linklist_getindex(p->boxes, i));
            out += (out.empty() ? "" : " ") + std::string(b->b_name->name);
        }
        return out;
    }

    std::map<std::string, t_jbox*> boxes;
};

constexpr const char* kStart = "bg2 bg1 f1 f2 f3";

TEST_F(StackingTest, MovesKeepBackgroundBoxesBehindTheForeground)
{
    ASSERT_EQ(order(), kStart);
    using Move = t_kiv_err (*)(t_jbox*);
    struct Case {
        const char* what;
        Move move;
        const char* box;
        t_kiv_err result;
        const char* after;
    };
    // A result of 0 means accepted, not moved: bg1 cannot pass f1 and f3 is already in front, yet
    // both forward requests return 0. The increment and decrement calls refuse with -1 at the ends
    // of the list, and so does sending bg2 backward.
    const Case cases[] = {
        {"front bg", jbox_bringtofront, "bg2", 0, "bg1 bg2 f1 f2 f3"},
        {"front fg", jbox_bringtofront, "f1", 0, "bg2 bg1 f2 f3 f1"},
        {"back fg", jbox_sendtoback, "f3", 0, "bg2 bg1 f3 f1 f2"},
        {"back bg", jbox_sendtoback, "bg1", 0, "bg1 bg2 f1 f2 f3"},
        {"forward at the end of the background", jbox_bringforward, "bg1", 0, kStart},
        {"forward bg", jbox_bringforward, "bg2", 0, "bg1 bg2 f1 f2 f3"},
        {"forward at the front", jbox_bringforward, "f3", 0, kStart},
        {"backward at the start of the foreground", jbox_sendbackward, "f1", 0, kStart},
        {"backward fg", jbox_sendbackward, "f2", 0, "bg2 bg1 f2 f1 f3"},
        {"backward at the very back", jbox_sendbackward, "bg2", -1, kStart},
        {"increment", jbox_orderincrement, "f2", 0, "bg2 bg1 f1 f3 f2"},
        {"increment at the front", jbox_orderincrement, "f3", -1, kStart},
        {"decrement", jbox_orderdecrement, "f2", 0, "bg2 bg1 f2 f1 f3"},
        {"decrement at the back", jbox_orderdecrement, "bg2", -1, kStart},
    };
    for (const Case& c : cases) {
        restart();
        // Cleared after the restart, so that the zorder count below belongs to this move alone.
        heard().clear();
        EXPECT_EQ(c.move(boxes[c.box]), c.result) << c.what;
        EXPECT_EQ(order(), c.after) << c.what;
        // Every accepted request announces the order, moved or not; refusals say nothing.
        EXPECT_EQ(heard_matching("zorder").size(), c.result == 0 ? 1u : 0u) << c.what;
    }
}

TEST_F(StackingTest, OrderBeforeAndAfterAnotherBox)
{
    t_jpatcher* other = new_patcher();
    tbox* stranger = nullptr;
    // named() makes its box in p, so p is exchanged for the other patcher just while the stranger
    // is made.
    std::swap(p, other);
    stranger = named("x");
    std::swap(p, other);
    struct Case {
        const char* what;
        bool after;
        const char* box;
        t_jbox* other;
        t_kiv_err result;
        const char* order;
    };
    // A null neighbour keeps the layers apart: f2 sent to the back stops in front of bg1. A named
    // neighbour does not, so f3 placed before bg1 ends up between the two background boxes.
    const Case cases[] = {
        {"after", true, "f1", boxes["f3"], 0, "bg2 bg1 f2 f3 f1"},
        {"before", false, "f3", boxes["bg1"], 0, "bg2 f3 bg1 f1 f2"},
        {"after nothing is to the back", true, "f2", nullptr, 0, "bg2 bg1 f2 f1 f3"},
        {"before nothing is to the front", false, "f1", nullptr, 0, "bg2 bg1 f2 f3 f1"},
        {"itself", true, "f1", boxes["f1"], -1, kStart},
        {"a box of another patcher", true, "f1", &stranger->b, -1, kStart},
    };
    for (const Case& c : cases) {
        restart();
        t_jbox* b = boxes[c.box];
        EXPECT_EQ(c.after ? jbox_orderafter(b, c.other) : jbox_orderbefore(b, c.other), c.result) << c.what;
        EXPECT_EQ(order(), c.order) << c.what;
    }
    // TearDown frees just p, so this second patcher is freed here, after the last case has used
    // the stranger.
    object_free(other);
}

TEST_F(StackingTest, WhatEachBoxCanStillDo)
{
    struct Case {
        const char* box;
        t_atom_long forward;
        t_atom_long backward;
    };
    // The border between the layers counts as an end: bg1 cannot go forward and f1 cannot go
    // backward, although each has a neighbour on that side.
    for (const Case& c : {Case{"bg2", 1, 0}, Case{"bg1", 0, 1}, Case{"f1", 1, 0}, Case{"f2", 1, 1}, Case{"f3", 0, 1}}) {
        EXPECT_EQ(jbox_canmoveforward(boxes[c.box]), c.forward) << c.box;
        EXPECT_EQ(jbox_canmovebackward(boxes[c.box]), c.backward) << c.box;
    }
}

TEST_F(StackingTest, ABoxMissingFromItsListIsRefusedAndNothingIsAnnounced)
{
    t_jbox* f2 = boxes["f2"];
    linklist_chuckobject(p->boxes, f2);
    for (auto move : {jbox_bringtofront, jbox_sendtoback, jbox_bringforward, jbox_sendbackward})
        EXPECT_EQ(move(f2), -1);
    EXPECT_EQ(jbox_canmoveforward(f2), 0);
    EXPECT_TRUE(heard_matching("zorder").empty());
    // The box goes back on the list so that the patcher holds all its boxes again when TearDown
    // frees it.
    linklist_append(p->boxes, f2);
}

TEST_F(StackingTest, RequestsDuringAWalkOfTheListRunAfterIt)
{
    struct During {
        t_jbox* f1;
        t_jbox* f3;
        t_atom_long results = 0;
        t_atom_long visits = 0;
    } during{boxes["f1"], boxes["f3"]};
    linklist_funall(
        p->boxes,
        [](void*, void* arg) -> t_atom_long {
            auto d = static_cast<During*>(arg);
            // Both requests are made at the first visit, with the rest of the walk still to come,
            // so an immediate move would disturb it. Each returns 0 because it is accepted, though
            // it has not run yet.
            if (d->visits++ == 0) {
                d->results += jbox_bringtofront(d->f1);
                d->results += jbox_orderafter(d->f3, nullptr);
            }
            return 0;
        },
        &during);
    EXPECT_EQ(during.results, 0);
    EXPECT_EQ(during.visits, 5);  // the walk saw every box once: nothing moved under it
    EXPECT_EQ(order(), kStart);
    pump();
    // Bringing f1 to the front gives f2 f3 f1 in the foreground, then sending f3 to its back gives
    // f3 f2 f1.
    EXPECT_EQ(order(), "bg2 bg1 f3 f2 f1");
}

TEST_F(StackingTest, ARequestForABoxFreedBeforeItRunsIsDropped)
{
    t_jbox* f1 = boxes["f1"];
    linklist_funall(
        p->boxes,
        [](void* item, void* arg) -> t_atom_long {
            if (item == arg)
                jbox_bringtofront(static_cast<t_jbox*>(arg));
            return 0;
        },
        f1);
    // The box goes away between the request and pump(), which runs what is waiting. The pending
    // move must not touch it, and the free must also have taken it off the list.
    object_free(f1);
    pump();
    EXPECT_EQ(order(), "bg2 bg1 f2 f3");
}

TEST_F(StackingTest, ALoadedBoxTakesItsSavedPlace)
{
    struct Case {
        const char* what;
        const char* before;  // name of the box whose id is given, or null
        const char* unknown; // an id no box has
        t_atom_long front;
        const char* order;
    };
    // A known orderbefore id decides alone, even across the layers: the new foreground box lands
    // behind bg1 despite orderfront 1. An unknown id counts as none, so orderfront decides. With
    // neither, the box starts at the back of the foreground.
    const Case cases[] = {
        {"before a box", "f2", nullptr, 0, "bg2 bg1 f1 new f2 f3"},
        {"before wins over front", "bg1", nullptr, 1, "bg2 new bg1 f1 f2 f3"},
        {"front", nullptr, nullptr, 1, "bg2 bg1 f1 f2 f3 new"},
        {"an unknown id, front", nullptr, "obj-nothing", 1, "bg2 bg1 f1 f2 f3 new"},
        {"neither", nullptr, nullptr, 0, "bg2 bg1 new f1 f2 f3"},
    };
    for (const Case& c : cases) {
        restart();
        t_dictionary* d = dictionary_new();
        auto rect = numbers({1, 2, 30, 20});
        dictionary_appendatoms(d, sym("patching_rect"), 4, rect.data());
        if (c.before)
            dictionary_appendsym(d, sym("orderbefore"), boxes[c.before]->b_id);
        if (c.unknown)
            dictionary_appendsym(d, sym("orderbefore"), sym(c.unknown));
        dictionary_appendlong(d, sym("orderfront"), c.front);
        atom av[2];
        atom_setobj(av, p);
        atom_setobj(av + 1, d);
        auto b = static_cast<tbox*>(object_new_typed(sym("box"), sym("tbox"), 2, av));
        object_free(d);
        ASSERT_NE(b, nullptr);
        // The name is given after loading just so that order() can show the box as "new".
        object_attr_setsym(b, sym("varname"), sym("new"));
        EXPECT_EQ(order(), c.order) << c.what;
        // A box left over would stay in the list through the next restart and keep its name, so
        // the next one would become "new[1]".
        object_free(b);
    }
}

}  // namespace
}  // namespace kiv::test
