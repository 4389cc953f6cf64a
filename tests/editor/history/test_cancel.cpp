// A cancelled transaction, with undo, puts the patcher back as it was before the transaction:
// removals, insertions, cords, clipboard edits and the view's drags, and the second half of a
// merged transaction; the undo stack is left as it was.
#include <functional>

#include "history_fixture.h"

namespace {

using namespace history_test;

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new Started);

class Cancel : public History {
public:
    // The edits in one transaction, cancelled with undo.
    void cancelled(const std::function<void()>& edits)
    {
        ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "edits"), 0);
        // A failed ASSERT inside the edits leaves only their lambda, so the cancel below still
        // closes the transaction.
        edits();
        // The 1 asks for the edits to be undone as well as the transaction closed.
        ASSERT_EQ(jpatchercontroller_canceltransaction(ctl, 1), 0);
    }
    // A press on the box and a release where it was pressed, after the gesture's start.
    void release_in_place(object* pressed)
    {
        // Expects the caller to have opened the gesture's transaction and set
        // gestureTransactionOpen. The pressed box's component is set before the move begins and
        // cleared at the end, so that no pointer to it outlives the gesture.
        auto& pc = component();
        pc.mouseDownComponent = pc.getBoxComponent(pressed);
        gestures().beginMoveSelectedBoxes(pc);
        // True ends the move as cancelled, since the box did not travel.
        gestures().endMoveBoxes(pc, true);
        // Ends the transaction only if the gesture has left it open; the flag keeps it from being
        // ended twice.
        if (pc.gestureTransactionOpen) {
            object_method(ctl, gensym("endtransaction"));
            pc.gestureTransactionOpen = false;
        }
        pc.mouseDownComponent = nullptr;
    }
};

struct Case {
    const char* name;
    std::function<void(Cancel&)> run;  // ends with the transaction cancelled
};

// Each case runs on a newly opened patcher and must leave the same saved text, the same top serial
// number and nothing to redo.
TEST_F(Cancel, PutsThePatcherBackAsItWasSaved)
{
    const Case cases[] = {
        {"a box with cords removed",
         [](Cancel& t) {
             // Takes two cords along with the box, obj-1 to obj-2 and obj-2 to obj-4, and both
             // must return to their old places in the list.
             t.cancelled([&] { ASSERT_EQ(t.send("removeobjects", {t.box_atom("obj-2")}), 0); });
         }},
        {"a box inserted, then removed with another",
         [](Cancel& t) {
             t.cancelled([&] {
                 // obj-9 exists only within the transaction. Undoing backwards first brings it
                 // back together with obj-3, and then undoes its insertion, so it must be gone at
                 // the end.
                 ASSERT_EQ(t.insert(json_box("obj-9", "+ 9", 300, 300)), 0);
                 ASSERT_EQ(t.send("removeobjects", {t.box_atom("obj-9"), t.box_atom("obj-3")}), 0);
             });
         }},
        {"cords removed and one made",
         [](Cancel& t) {
             t.cancelled([&] {
                 atom a, b;
                 // The atoms name the cords in the opposite order to the list, where obj-2 to
                 // obj-4 comes before obj-1 to obj-3.
                 atom_setobj(&a, t.cord("obj-1", "obj-3"));
                 atom_setobj(&b, t.cord("obj-2", "obj-4"));
                 ASSERT_EQ(t.send("removelines", {a, b}), 0);
                 t_dictionary* d = dictionary_fromjson(json_cord("obj-3", 0, "obj-2", 1).c_str());
                 atom c;
                 atom_setobj(&c, d);
                 ASSERT_EQ(t.send("newlines", {c}), 0);
                 // Freed after the send, as the fixture's insert does with its box.
                 object_free(d);
             });
         }},
        {"a box cut and pasted back, a copy pasted",
         [](Cancel& t) {
             t.cancelled([&] {
                 atom two = t.box_atom("obj-2");
                 ASSERT_EQ(jpatchercontroller_cutboxes(t.ctl, 1, &two), 0);
                 ASSERT_EQ(jpatchercontroller_paste(t.ctl), 0);
                 // Looked up only now, after the cut and paste, so the pointer belongs to the
                 // patcher's present state.
                 atom four = t.box_atom("obj-4");
                 ASSERT_EQ(jpatchercontroller_copyboxes(t.ctl, 1, &four, 0), 0);
                 ASSERT_EQ(jpatchercontroller_paste(t.ctl), 0);
             });
         }},
        {"the view's drag of two boxes, cancelled",
         [](Cancel& t) {
             // Unlike the next two cases, this one opens no transaction by hand, and the check
             // after the run still requires that none is left open.
             auto& pc = t.component();
             pc.setSelectedBoxes({t.box("obj-1"), t.box("obj-2")});
             pc.mouseDownComponent = pc.getBoxComponent(t.box("obj-2"));
             t.gestures().beginMoveSelectedBoxes(pc);
             // Two steps before the cancel, so the boxes have to return to where the drag began
             // and not to the position after the first step.
             t.gestures().moveBoxes(pc, 40, 30);
             t.gestures().moveBoxes(pc, 80, 60);
             t.gestures().endMoveBoxes(pc, true);
             pc.mouseDownComponent = nullptr;
         }},
        {"the view's Option-drag copy released in place",
         [](Cancel& t) {
             auto& pc = t.component();
             pc.setSelectedBoxes({t.box("obj-3")});
             // Stands in for the start of the gesture: the transaction is opened and flagged
             // before the copy is made, so that the copy falls inside it.
             object_method(t.ctl, gensym("begintransaction_command"), gensym("dup"));
             pc.gestureTransactionOpen = true;
             t.gestures().duplicateSelection(pc);
             // The column's four boxes, the committed obj-8 and the copy of obj-3.
             ASSERT_EQ(t.boxes(), 6);
             t.release_in_place(pc.getSelectedBoxes().at(0));
         }},
        {"the view's extraction of a box released in place",
         [](Cancel& t) {
             auto& pc = t.component();
             pc.setSelectedBoxes({t.box("obj-2")});
             // Checked first, because an extraction that was refused would leave the patcher
             // unchanged and let the case pass without testing anything.
             ASSERT_TRUE(t.gestures().canExtractBox(pc, t.box("obj-2")));
             object_method(t.ctl, gensym("begintransaction_localized"), gensym("extract box"));
             pc.gestureTransactionOpen = true;
             t.gestures().extractBox(pc, t.box("obj-2"));
             t.release_in_place(t.box("obj-2"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(column_boxes(), column_cords());
        // One committed edit, which the cancel must leave on the stack.
        ASSERT_EQ(insert(json_box("obj-8", "+ 8", 300, 20)), 0);
        // The round trip makes obj-8 a box put in by redo, so the text taken next already has the
        // form that undo and redo give. It also leaves nothing to redo, which the later check
        // expects to find unchanged.
        undo();
        redo();
        const std::string before = saved();
        // The serial number catches a command left on or taken off the stack even when the saved
        // text is the same.
        const t_atom_long top = jpatchercontroller_topserialnumber(ctl);
        c.run(*this);
        EXPECT_FALSE(jpatchercontroller_insidetransaction(ctl));
        EXPECT_EQ(saved(), before);
        EXPECT_EQ(jpatchercontroller_topserialnumber(ctl), top);
        EXPECT_EQ(jpatchercontroller_canredo(ctl), 0);
        undo();
        EXPECT_EQ(box("obj-8"), nullptr) << "the committed edit is still undone by one undo";
        // Closes this case's patcher before the next open; on the last pass the framework's own
        // TearDown then finds nothing to free.
        TearDown();
    }
}

// A transaction merged into the last command and then cancelled undoes only its own part; the
// command goes back as it was, and one undo then brings back the start.
TEST_F(Cancel, OfAMergedRemovalKeepsTheCommittedRemoval)
{
    open(column_boxes(), column_cords());
    // Two reference states are kept: start has all four boxes, after lacks obj-3. The cancel must
    // return to after, and the undo to start.
    const std::string start = saved();
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "Remove"), 0);
    ASSERT_EQ(send("removeobjects", {box_atom("obj-3")}), 0);
    ASSERT_EQ(jpatchercontroller_endtransaction(ctl), 0);
    const std::string after = saved();
    const t_atom_long top = jpatchercontroller_topserialnumber(ctl);

    // Has to come before the begin, as it applies to the next transaction, which then joins the
    // committed removal instead of making a command of its own.
    jpatchercontroller_coalesce_next_transaction(ctl);
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "Remove"), 0);
    // Removes obj-2 on top of the missing obj-3. If the cancel undid the whole merged command,
    // obj-3 would come back too and the text would match start instead of after.
    ASSERT_EQ(send("removeobjects", {box_atom("obj-2")}), 0);
    ASSERT_EQ(jpatchercontroller_canceltransaction(ctl, 1), 0);
    EXPECT_EQ(saved(), after);
    EXPECT_EQ(jpatchercontroller_topserialnumber(ctl), top);
    undo();
    EXPECT_EQ(saved(), start);
    // One undo empties the stack, which shows that the cancelled part left no second command
    // behind.
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
}

}  // namespace
