// Boxes and cords put in and taken out through the controller: what an insertion records by
// its flags, undo and redo of removals with stacking and cords, collision avoidance,
// auto-connection, and the refusal to remove a box the message debugger holds.
#include "edits_fixture.h"
#include "kiv/jcollection_hooks.h"
#include "kiv/msgstack.h"
#include "messages/msg_debug_hooks.h"

namespace {

using namespace edits_test;

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new Started);

TEST_F(Edits, InsertionFlagsDecideSelectionAndRecording)
{
    struct Case {
        t_atom_long flags;
        bool selected;
        bool recorded;
    };
    const Case cases[] = {
        {0x859, true, true},   // double-click on the canvas
        {0x200, false, false}, // nothing recorded
        {0x010, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        open(json_box("obj-1", "+ 1", 20, 20));
        attach_view();
        ASSERT_EQ(insert(c.flags, json_box("obj-9", "+ 2", 100, 100)), 0);
        ASSERT_NE(box("obj-9"), nullptr);
        EXPECT_EQ(view->selectedboxcount == 1 && atom_getobj(view->selectedboxes) == box("obj-9"), c.selected);
        EXPECT_EQ(jpatchercontroller_canundo(ctl), c.recorded ? 1 : 0);
        undo();
        EXPECT_EQ(box("obj-9") == nullptr, c.recorded) << "one undo removes the inserted box";
        redo();
        EXPECT_NE(box("obj-9"), nullptr);
        TearDown();
    }
}

// The boxes an insertion records into the object collections: ("namespace list box id").
std::vector<std::string>& recent_boxes()
{
    static std::vector<std::string> v;
    return v;
}

void record_recent_box(symbol* classnamespace, symbol* list, object* box)
{
    recent_boxes().push_back(std::string(classnamespace->name) + " " + list->name + " " + jbox_get_id(box)->name);
}

TEST_F(Edits, AnInsertionWithTheRecentFlagRecordsEachNewBox)
{
    const t_jeditor_collection_hooks hooks{&record_recent_box, nullptr, nullptr};
    struct Case {
        t_atom_long flags;
        std::vector<std::string> recorded;
    };
    const Case cases[] = {
        {0x810, {"box recent obj-9"}},
        {0x010, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        jeditor_setcollectionhooks(&hooks);
        recent_boxes().clear();
        open(json_box("obj-1", "+ 1", 20, 20));
        attach_view();
        ASSERT_EQ(insert(c.flags, json_box("obj-9", "+ 2", 100, 100)), 0);
        EXPECT_EQ(recent_boxes(), c.recorded);
        jeditor_setcollectionhooks(nullptr);
        TearDown();
    }
}

// Removing a box and undoing brings it back with its id, in its stacking place, with the cords
// that joined it to the rest; undo, redo and undo again give the same patcher each time.
TEST_F(Edits, UndoingARemovalRecreatesIdsStackingAndCords)
{
    const std::string boxes = json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 20, 60) + "," +
                              json_box("obj-3", "+ 3", 20, 100);
    const std::string lines = json_cord("obj-1", 0, "obj-2", 0) + "," + json_cord("obj-2", 0, "obj-3", 1) + "," +
                              json_cord("obj-1", 0, "obj-3", 0);
    for (const char* removed : {"obj-1", "obj-2", "obj-3"}) {
        SCOPED_TRACE(removed);
        open(boxes, lines);
        const std::vector<std::string> order = ids();
        const std::set<std::string> all = cords();
        ASSERT_EQ(all.size(), 3u);
        ASSERT_EQ(send("removeobjects", {box_atom(removed)}), 0);
        ASSERT_EQ(box(removed), nullptr);
        const std::set<std::string> without = cords();
        for (int round = 0; round < 2; ++round) {
            undo();
            EXPECT_EQ(ids(), order);
            EXPECT_EQ(cords(), all);
            redo();
            EXPECT_EQ(box(removed), nullptr);
            EXPECT_EQ(cords(), without);
        }
        TearDown();
    }
}

// Undo of an insertion refreshes the command's do list, so redo re-creates the box as it was
// when it was undone, not as it was inserted.
TEST_F(Edits, RedoAfterUndoUsesTheRefreshedBox)
{
    open(json_box("obj-1", "+ 1", 20, 20));
    ASSERT_EQ(insert(0x010, json_box("obj-9", "+ 2", 100, 100)), 0);
    t_rect moved{250, 40, 60, 22};
    jbox_set_patching_rect(box("obj-9"), &moved);
    undo();
    ASSERT_EQ(box("obj-9"), nullptr);
    redo();
    ASSERT_NE(box("obj-9"), nullptr);
    EXPECT_EQ(rect("obj-9").x, 250);
    EXPECT_EQ(rect("obj-9").y, 40);
}

TEST_F(Edits, RemovalsAndInsertionsOfCordsUndoAndRedo)
{
    open(json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 20, 60),
         json_cord("obj-1", 0, "obj-2", 0));
    atom line;
    atom_setobj(&line, cord("obj-1", "obj-2"));
    ASSERT_EQ(send("removelines", {line}), 0);
    EXPECT_TRUE(cords().empty());
    undo();
    EXPECT_EQ(cords(), (std::set<std::string>{"obj-1:0>obj-2:0"}));
    redo();
    EXPECT_TRUE(cords().empty());

    t_dictionary* d = dictionary_fromjson(json_cord("obj-1", 0, "obj-2", 1).c_str());
    atom a;
    atom_setobj(&a, d);
    ASSERT_EQ(send("newlines", {a}), 0);
    object_free(d);
    EXPECT_EQ(cords(), (std::set<std::string>{"obj-1:0>obj-2:1"}));
    undo();
    EXPECT_TRUE(cords().empty());
    redo();
    EXPECT_EQ(cords(), (std::set<std::string>{"obj-1:0>obj-2:1"}));
}

// A new box overlapping a row walks right past the whole row, one overlap at a time; a row
// that would take it more than 500 pixels leaves it in place. It never moves vertically.
TEST_F(Edits, CollisionAvoidanceWalksRightPastARowOrGivesUp)
{
    struct Case {
        int row;        // boxes of 60 pixels, 5 apart, from x = 100
        double wanted;  // x of the new box afterwards
    };
    const Case cases[] = {{1, 163}, {3, 293}, {9, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::string boxes;
        for (int i = 0; i < c.row; ++i)
            boxes += (i ? "," : "") + json_box("obj-" + std::to_string(i + 1), "+ 1", 100 + 65 * i, 100);
        open(boxes);
        ASSERT_EQ(insert(0x020, json_box("obj-50", "+ 2", 100, 110)), 0);
        EXPECT_EQ(rect("obj-50").x, c.wanted);
        EXPECT_EQ(rect("obj-50").y, 110);
        TearDown();
    }
}

// With the mouse above the selected box's middle, the new box goes above it and its outlet 0
// feeds the selected box's inlet nearest the mouse.
TEST_F(Edits, AutoConnectionPlacesTheNewBoxAboveTheSelectedBox)
{
    open(json_box("obj-1", "+ 1", 100, 200, 60, 22));
    attach_view();
    select({box("obj-1")});
    prefs()["autoconnectusesmouseposition"] = 1;
    mouse() = t_pt{150, 150};
    ASSERT_EQ(insert(0x400, json_box("obj-9", "+ 2", 300, 300, 60, 22)), 0);
    const t_rect n = rect("obj-9");
    EXPECT_EQ(n.y, 200 - n.height - 10);
    EXPECT_EQ(cords().size(), 1u);
    EXPECT_EQ(cords().begin()->substr(0, 12), "obj-9:0>obj-");
    EXPECT_TRUE(cords().begin()->find(">obj-1:") != std::string::npos);
    undo();
    EXPECT_EQ(box("obj-9"), nullptr);
    EXPECT_TRUE(cords().empty());
}

// With one cord selected and no box, the new box is spliced into the cord half way down.
TEST_F(Edits, AutoConnectionSplicesTheNewBoxIntoTheSelectedCord)
{
    open(json_box("obj-1", "+ 1", 100, 100) + "," + json_box("obj-2", "+ 2", 100, 300),
         json_cord("obj-1", 0, "obj-2", 1));
    attach_view();
    select({}, {cord("obj-1", "obj-2")});
    ASSERT_EQ(insert(0x400, json_box("obj-9", "+ 3", 300, 20)), 0);
    EXPECT_EQ(cords(), (std::set<std::string>{"obj-1:0>obj-9:0", "obj-9:0>obj-2:1"}));
    EXPECT_EQ(rect("obj-9").y, 200);
    EXPECT_EQ(rect("obj-9").x, 300);
    undo();
    EXPECT_EQ(box("obj-9"), nullptr);
    EXPECT_EQ(cords(), (std::set<std::string>{"obj-1:0>obj-2:1"}));
    redo();
    EXPECT_EQ(cords(), (std::set<std::string>{"obj-1:0>obj-9:0", "obj-9:0>obj-2:1"}));
}

// A box whose object is on the message debugger's stack is not removed; the refusal is an
// error, not a success.
TEST_F(Edits, RemovingABoxInUseByTheDebuggerIsRefused)
{
    open(json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 20, 60));
    kiv::test::console_lines().take();
    t_msg_stack* stack = msg_stack_current();
    msg_stack_push(stack, jbox_get_object(box("obj-2")), gensym("bang"), 0, nullptr);
    atom both[2] = {box_atom("obj-1"), box_atom("obj-2")};
    EXPECT_EQ(jpatchercontroller_removeobjects(ctl, 2, both), -1);
    msg_stack_obliterate(stack);
    EXPECT_NE(box("obj-1"), nullptr);
    EXPECT_NE(box("obj-2"), nullptr);
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
    const std::vector<std::string> lines = kiv::test::console_lines().take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "error: removeobjects: object in use by debugger");
}

// Taking a box out of the presentation records its presentation rectangle so that undo puts
// it back, whether the box is named by object, moniker or id.
TEST_F(Edits, RemovingFromThePresentationUndoesToThePresentationRectangle)
{
    open(json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 120, 20));
    const t_rect kept{5, 6, 70, 22};
    for (const char* id : {"obj-1", "obj-2"}) {
        object_attr_setlong(box(id), gensym("presentation"), 1);
        t_rect r = kept;
        jbox_set_rect_for_sym(box(id), gensym("presentation_rect"), &r);
    }
    atom named[2];
    named[0] = box_atom("obj-1");
    atom_setsym(named + 1, gensym("obj-2"));
    // The boxes leave the presentation's layout; a recorded move keeps the command on the stack.
    jpatchercontroller_begintransaction(ctl, "out of the presentation");
    ASSERT_EQ(send("removefrompresentation", {named[0], named[1]}), 0);
    for (const char* id : {"obj-1", "obj-2"}) {
        t_rect away{300, 300, 50, 50};
        jbox_set_rect_for_sym(box(id), gensym("presentation_rect"), &away);
    }
    atom av[7];
    atom_setsym(av, gensym("patching_rect"));
    atom_setlong(av + 1, 1);
    av[2] = box_atom("obj-1");
    for (int k = 0; k < 4; ++k)
        atom_setfloat(av + 3 + k, 40);
    send("setboxrect", std::vector<atom>(av, av + 7));
    jpatchercontroller_endtransaction(ctl);
    undo();
    for (const char* id : {"obj-1", "obj-2"}) {
        SCOPED_TRACE(id);
        t_rect now{};
        jbox_get_rect_for_sym(box(id), gensym("presentation_rect"), &now);
        EXPECT_EQ(now.x, kept.x);
        EXPECT_EQ(now.y, kept.y);
        EXPECT_EQ(now.width, kept.width);
    }
}

}  // namespace
