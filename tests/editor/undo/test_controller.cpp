// The patcher controller: nesting and failures of transactions, dropping empty ones, merging a
// quick repeat, cancelling (also of a merged one), undo framing and the loadbang of new boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller/controller_internal.h"
#include "kiv/jaccess.h"
#include "undo_fakes.h"

namespace {

using namespace undo_test;

// A controller is led through begin, edit, end, cancel and undo, and the tests then look at its
// undo and redo stacks, the value of a model object, the messages a fake view heard and how often
// loadbang is suspended. Its clock is replaced by one that returns this variable, so a test
// decides how much time lies between two transactions. Edits are recorded as pairs of calls that
// set the model forward and back, which lets the model's value show what was really replayed. The
// last test does without the fixture and reads saved stacks from a patcher file.
double s_now = 0;

double fake_clock()
{
    return s_now;
}

// Gives each test a patcher with two probe boxes, its controller and a listening view. The
// controller and undo manager pointers are borrowed from the patcher, while the model and the view
// belong to the fixture.
class Controller : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The replaced clock is kept so that TearDown can put it back; otherwise controllers used
        // after these tests would go on reading s_now.
        previous_clock = kiv::editor::controller::set_clock(&fake_clock);
        s_now = 1000;
        p = kiv::test::load_patch(R"({"patcher": {"boxes": [
            {"box": {"id": "obj-1", "kivclass": "newobj", "text": "undo_probe", "patching_rect": [10, 10, 60, 22]}},
            {"box": {"id": "obj-2", "kivclass": "newobj", "text": "undo_probe", "patching_rect": [10, 50, 60, 22]}}],
            "lines": []}})");
        ASSERT_NE(p, nullptr);
        ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(p)));
        ASSERT_NE(ctl, nullptr);
        m = ctl->undomanager;
        watched() = m;
        model = new_model();
        view = static_cast<View*>(object_alloc(cls(kView)));
        view->heard = &heard;
        linklist_append(p->views, view);
        // These logs and counters are shared between tests and are emptied only after the patcher
        // has loaded, so that nothing from loading or from an earlier test is counted.
        set_calls().clear();
        hub_calls().clear();
        loadbangs() = 0;
        // Tests compare with this starting level instead of zero, so they check that each
        // suspension is matched by a resume.
        suspended = loadbang_suspended();
    }
    void TearDown() override
    {
        // The view leaves the list before the patcher goes, and is freed separately afterwards
        // because taking it out does not free it.
        linklist_chuckobject(p->views, view);
        object_free(p);
        object_free(view);
        object_free(model);
        hub() = nullptr;
        watched() = nullptr;
        kiv::editor::controller::set_clock(previous_clock);
    }

    // One edit inside the open transaction: the model goes from one value to another.
    void edit(t_atom_long from, t_atom_long to, t_atom_long flags = 0)
    {
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_NE(ctl->current, nullptr);
        // Adding an invocation only records the call. The pair holds the new value for doing and
        // the old one for undoing, so "from" has to be the model's value at this moment or an undo
        // restores the wrong state.
        undoable_command_add_invocation(ctl->current, ctl->current->dolist, flags, set_call(model, to), nullptr,
                                        nullptr);
        undoable_command_add_invocation(ctl->current, ctl->current->undolist, flags, set_call(model, from), nullptr,
                                        nullptr);
        // Since recording runs nothing, the edit itself has to be made by hand.
        model->value = to;
    }

    // A whole transaction of one edit.
    void transaction(const char* name, t_atom_long from, t_atom_long to)
    {
        ASSERT_EQ(jpatchercontroller_begintransaction(ctl, name), 0);
        edit(from, to);
        ASSERT_EQ(jpatchercontroller_endtransaction(ctl), 0);
    }

    t_atom_long stack_size(bool undo) const
    {
        return linklist_getsize(undo ? m->undostack : m->redostack);
    }

    // The newest command is at index 0. Callers read through the result, so check first that the
    // stack is not empty.
    t_undoable_command* top() const
    {
        return static_cast<t_undoable_command*>(linklist_getindex(m->undostack, 0));
    }

    t_jbox* box(const char* id) const
    {
        return kiv::test::box_with_id(p, id);
    }

    kiv::editor::controller::clock_fn previous_clock = nullptr;
    t_jpatcher* p = nullptr;
    t_jpatchercontroller* ctl = nullptr;
    t_undomanager* m = nullptr;
    Model* model = nullptr;
    View* view = nullptr;
    std::vector<std::string> heard;
    long suspended = 0;
};

TEST_F(Controller, EveryPatcherHasOneWithItsUndoManager)
{
    EXPECT_EQ(jpatchercontroller_getpatcher(reinterpret_cast<object*>(ctl)), p);
    EXPECT_EQ(m->owner, reinterpret_cast<object*>(ctl));
    // An object that is no controller is answered with null instead of being read as one.
    EXPECT_EQ(jpatchercontroller_getpatcher(reinterpret_cast<object*>(model)), nullptr);
    EXPECT_EQ(jpatchercontroller_insidetransaction(ctl), 0);
}

TEST_F(Controller, NestedTransactionsPushOneCommand)
{
    // The next command takes the counter plus one, hence the 42 below.
    m->serialcounter = 41;
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "outer"), 0);
    EXPECT_EQ(loadbang_suspended(), suspended + 1);
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "inner"), 0);
    EXPECT_EQ(jpatchercontroller_insidetransaction(ctl), 1);
    edit(0, 1);
    EXPECT_EQ(jpatchercontroller_endtransaction(ctl), 0);
    // The inner end only closes its level; the command reaches the stack with the outermost end,
    // under the outer name.
    EXPECT_EQ(stack_size(true), 0);
    EXPECT_EQ(jpatchercontroller_endtransaction(ctl), 0);
    ASSERT_EQ(stack_size(true), 1);
    EXPECT_EQ(top()->serialnumber, 42);
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "outer");
    EXPECT_EQ(jpatchercontroller_topserialnumber(ctl), 42);
    EXPECT_EQ(ctl->lastendtime, 1000);
    // The two levels are announced as one pair, with "dirty" sent before the end is.
    EXPECT_EQ(heard, (std::vector<std::string>{"begintransaction", "dirty", "endtransaction"}));
    EXPECT_EQ(loadbang_suspended(), suspended);

    heard.clear();
    // With no transaction open these calls fail and must not touch the stack, the views or the
    // suspension, or a stray end would resume loadbang too early.
    EXPECT_EQ(jpatchercontroller_endtransaction(ctl), -1);
    EXPECT_EQ(jpatchercontroller_canceltransaction(ctl, 1), -1);
    EXPECT_EQ(jpatchercontroller_renametransaction_localized(ctl, gensym("Move")), -1);
    EXPECT_EQ(stack_size(true), 1);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(loadbang_suspended(), suspended);
}

TEST_F(Controller, RenamingNamesTheOpenCommand)
{
    // Objects that outlive an edit ask the open transaction's name by message.
    auto open_name = [this] { return static_cast<symbol*>(object_method(ctl, gensym("gettransactionname"))); };
    EXPECT_EQ(open_name(), gensym(""));
    // A null name is stored as an empty string, so readers of the name need no null check.
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, nullptr), 0);
    EXPECT_STREQ(ctl->current->name, "");
    // A key without a translation is used as the name itself.
    EXPECT_EQ(jpatchercontroller_renametransaction_localized(ctl, gensym("no_such_key")), 0);
    EXPECT_EQ(open_name(), gensym("no_such_key"));
    edit(0, 1);
    jpatchercontroller_endtransaction(ctl);
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "no_such_key");
    EXPECT_EQ(open_name(), gensym(""));
}

TEST_F(Controller, ATransactionWithoutDoInvocationsLeavesNoTrace)
{
    transaction("first", 0, 1);
    heard.clear();
    s_now = 1500;
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "empty"), 0);
    // Only an undo call is recorded. Whether a transaction counts as empty is decided by its do
    // list, so this one is still dropped.
    undoable_command_add_invocation(ctl->current, ctl->current->undolist, 0, set_call(model, 0), nullptr, nullptr);
    ASSERT_EQ(jpatchercontroller_endtransaction(ctl), 0);
    EXPECT_EQ(stack_size(true), 1);
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "first");
    // The dropped transaction ended at 1500, but the time of the last end stays 1000, so it does
    // not lengthen the period in which a repeat may merge.
    EXPECT_EQ(ctl->lastendtime, 1000);
    EXPECT_EQ(heard, (std::vector<std::string>{"begintransaction", "endtransaction"}));  // no "dirty"
    EXPECT_EQ(ctl->current, nullptr);
    EXPECT_EQ(loadbang_suspended(), suspended);
}

TEST_F(Controller, AQuickRepeatWithTheFlagMergesIntoTheLastCommand)
{
    struct Case {
        const char* what;
        const char* second;
        bool flag;
        double later;
        t_atom_long commands;
    };
    // Merging needs the flag, an equal name that is not null, and less than 200 ms since the last
    // end. With the first command ended at 1000, a repeat at 1199 merges and one at 1200 does not.
    const Case cases[] = {
        {"same name, flag, 199 ms", "Move", true, 199, 1},
        {"same name, flag, 200 ms", "Move", true, 200, 2},
        {"other name", "Size", true, 50, 2},
        {"no flag", "Move", false, 50, 2},
        {"no name", nullptr, true, 50, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        linklist_clear(m->undostack);
        s_now = 1000;
        transaction("Move", 0, 1);
        // Copied now, because a merge gives the command on the stack a new number.
        t_atom_long serial = top()->serialnumber;
        if (c.flag)
            jpatchercontroller_coalesce_next_transaction(ctl);
        s_now = 1000 + c.later;
        transaction(c.second, 1, 2);
        EXPECT_EQ(stack_size(true), c.commands);
        // The flag is used up by the next outermost transaction whether or not it merges, so it
        // cannot affect a later one.
        EXPECT_EQ(ctl->coalesce, 0);
        if (c.commands == 1) {
            EXPECT_EQ(linklist_getsize(top()->dolist), 2);
            EXPECT_EQ(linklist_getsize(top()->undolist), 2);
            EXPECT_EQ(top()->serialnumber, serial + 1);
            // One undo goes back over both edits.
            jpatchercontroller_undo_or_redo(ctl, 1);
            // The undo calls have to run newest first, taking the model from 2 to 1 to 0. In the
            // order of recording they would end at 1.
            EXPECT_EQ(model->value, 0);
        }
    }
}

TEST_F(Controller, TheFlagSurvivesANestedBegin)
{
    transaction("Move", 0, 1);
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "Move"), 0);
    edit(1, 2);
    // Set while a transaction is open, the flag is meant for the next outermost one. The nested
    // begin below must not use it up, and the open transaction, which began without it, stays a
    // command of its own.
    jpatchercontroller_coalesce_next_transaction(ctl);
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "Move"), 0);
    EXPECT_EQ(ctl->coalesce, 1);
    jpatchercontroller_endtransaction(ctl);
    jpatchercontroller_endtransaction(ctl);
    EXPECT_EQ(stack_size(true), 2);
    s_now += 10;
    transaction("Move", 2, 3);
    // The third "Move" joins the second one, so there are still two commands and the newest holds
    // two do calls.
    EXPECT_EQ(stack_size(true), 2);
    EXPECT_EQ(linklist_getsize(top()->dolist), 2);
}

TEST_F(Controller, CancelWithUndoRestoresTheStateAndLeavesTheStacks)
{
    transaction("kept", 0, 1);
    jpatchercontroller_undo_or_redo(ctl, 1);
    // Something has to be on the redo stack here, so that the check after the cancel can show that
    // it was left alone.
    ASSERT_EQ(stack_size(false), 1);
    set_calls().clear();
    heard.clear();

    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "dropped"), 0);
    edit(0, 5);
    edit(5, 6);
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, nullptr), 0);
    EXPECT_EQ(jpatchercontroller_canceltransaction(ctl, 1), 0);  // inner: like an end
    // Cancelling the inner level asks for an undo too, yet nothing is undone until the outermost
    // level is cancelled.
    EXPECT_EQ(model->value, 6);
    EXPECT_EQ(jpatchercontroller_canceltransaction(ctl, 1), 0);
    EXPECT_EQ(model->value, 0);
    // One call per edit, taking the model from 6 to 5 and then to 0. The calls made when the edits
    // were recorded are not among them, since recording does not run them.
    ASSERT_EQ(set_calls().size(), 2u);
    EXPECT_TRUE(set_calls()[0].replaying);
    EXPECT_EQ(m->undodepth, 0);
    EXPECT_EQ(stack_size(true), 0);
    EXPECT_EQ(stack_size(false), 1);
    EXPECT_EQ(ctl->current, nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"begintransaction", "endtransaction"}));
    EXPECT_EQ(loadbang_suspended(), suspended);
}

TEST_F(Controller, CancellingAMergedTransactionKeepsTheCommittedCommand)
{
    // Cancelling without undo drops the record but leaves the edits in place, so the model stays
    // at 3; with undo it goes back to 1, the state the committed command left.
    for (char runundo : {1, 0}) {
        SCOPED_TRACE(runundo ? "with undo" : "without undo");
        linklist_clear(m->undostack);
        model->value = 0;
        transaction("Move", 0, 1);
        t_atom_long serial = top()->serialnumber;
        jpatchercontroller_coalesce_next_transaction(ctl);
        s_now += 50;
        ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "Move"), 0);
        ASSERT_EQ(stack_size(true), 0);  // taken off to record into
        // One of the new edits carries the merge flag and the other does not. The redo that ends
        // at 1 shows that neither of them changed the do call committed before.
        edit(1, 2, UNDO_MERGE_NEWEST_IN_DOLIST);
        edit(2, 3);
        ASSERT_EQ(jpatchercontroller_canceltransaction(ctl, runundo), 0);
        EXPECT_EQ(model->value, runundo ? 1 : 3);
        ASSERT_EQ(stack_size(true), 1);
        // The committed command returns with its old number and one call in each list, as if the
        // merge had never begun.
        EXPECT_EQ(top()->serialnumber, serial);
        EXPECT_EQ(linklist_getsize(top()->dolist), 1);
        EXPECT_EQ(linklist_getsize(top()->undolist), 1);
        EXPECT_EQ(m->undodepth + m->redodepth, 0);
        EXPECT_EQ(ctl->merged, nullptr);
        // The committed edit still undoes and redoes.
        jpatchercontroller_undo_or_redo(ctl, 1);
        EXPECT_EQ(model->value, 0);
        jpatchercontroller_undo_or_redo(ctl, 0);
        EXPECT_EQ(model->value, 1);
        EXPECT_EQ(loadbang_suspended(), suspended);
    }
}

TEST_F(Controller, UndoOnEmptyStacksIsStillFramed)
{
    // The controller only borrows the view, so it is detached again at the end of the test, before
    // TearDown frees it.
    jpatchercontroller_setpatcherview(ctl, reinterpret_cast<object*>(view));
    for (t_atom_long undo : {1, 0}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        heard.clear();
        jpatchercontroller_undo_or_redo(ctl, undo);
        // Here "dirty" follows the end, whereas a committed transaction sends it before. The frame
        // is sent even though there is nothing to undo or redo.
        EXPECT_EQ(heard, (std::vector<std::string>{"begintransaction", "selectedboxes:0", "selectedlines:0",
                                                   "endtransaction", "dirty"}));
        EXPECT_EQ(loadbang_suspended(), suspended);
    }
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
    EXPECT_EQ(jpatchercontroller_canredo(ctl), 0);
    // Empty stacks give an empty name and category, not null.
    EXPECT_STREQ(jpatchercontroller_topredoname(ctl), "");
    EXPECT_EQ(jpatchercontroller_topundocategory(ctl), gensym(""));
    jpatchercontroller_setpatcherview(ctl, nullptr);
}

TEST_F(Controller, BoxesMadeAndFreedInOneTransactionGetNoLoadbang)
{
    object* hubobj = static_cast<object*>(object_alloc(cls(kHub)));
    hub() = hubobj;
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "New"), 0);
    jpatchercontroller_addnewbox(ctl, reinterpret_cast<object*>(box("obj-1")));
    jpatchercontroller_addnewbox(ctl, reinterpret_cast<object*>(box("obj-2")));
    edit(0, 1);
    // Freed while still waiting for its loadbang, so the controller must drop the box from its
    // list or it would later reach a dead object.
    object_free(box("obj-2"));
    EXPECT_EQ(loadbangs(), 0);
    ASSERT_EQ(jpatchercontroller_endtransaction(ctl), 0);
    EXPECT_EQ(loadbangs(), 1);
    ASSERT_EQ(hub_calls().size(), 1u);
    // The count still covers both boxes that were added, while only one of them is left to be
    // handed over.
    EXPECT_EQ(hub_calls()[0].count, 2);
    EXPECT_EQ(hub_calls()[0].boxes, 1);
    EXPECT_EQ(ctl->newboxes, nullptr);
    EXPECT_EQ(loadbang_suspended(), suspended);

    // A cancel also delivers them; the box stays detached afterwards.
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "New"), 0);
    jpatchercontroller_addnewbox(ctl, reinterpret_cast<object*>(box("obj-1")));
    jpatchercontroller_canceltransaction(ctl, 0);
    EXPECT_EQ(loadbangs(), 2);
    EXPECT_EQ(hub_calls().size(), 2u);
    object_free(box("obj-1"));
    object_free(hubobj);
}

TEST_F(Controller, ALoadbangThatFreesANewBoxLeavesNoStaleEntry)
{
    struct Case {
        const char* what;
        const char* freed;
        int loadbangs;
    };
    // Loadbangs run in the order the boxes were added. If the first one frees "obj-2", that box
    // never gets its turn and the total is 1; if it frees its own box, "obj-2" still follows and
    // the total is 2. Either way one box is left for the hub.
    const Case cases[] = {
        {"a later box", "obj-2", 1},
        {"its own box", "obj-1", 2},
    };
    object* hubobj = static_cast<object*>(object_alloc(cls(kHub)));
    hub() = hubobj;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new patcher for each case, because a case destroys one of its boxes.
        t_jpatcher* q = kiv::test::load_patch(R"({"patcher": {"boxes": [
            {"box": {"id": "obj-1", "kivclass": "newobj", "text": "undo_probe", "patching_rect": [10, 10, 60, 22]}},
            {"box": {"id": "obj-2", "kivclass": "newobj", "text": "undo_probe", "patching_rect": [10, 50, 60, 22]}}],
            "lines": []}})");
        auto* other = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(q)));
        loadbangs() = 0;
        hub_calls().clear();
        ASSERT_EQ(jpatchercontroller_begintransaction(other, "New"), 0);
        for (const char* id : {"obj-1", "obj-2"})
            jpatchercontroller_addnewbox(other, reinterpret_cast<object*>(kiv::test::box_with_id(q, id)));
        // Chosen only after both boxes are registered, so the box goes away while the list of new
        // boxes is being worked through.
        doomed() = reinterpret_cast<object*>(kiv::test::box_with_id(q, c.freed));
        ASSERT_EQ(jpatchercontroller_endtransaction(other), 0);
        EXPECT_EQ(loadbangs(), c.loadbangs);
        ASSERT_EQ(hub_calls().size(), 1u);
        EXPECT_EQ(hub_calls()[0].count, 2);
        EXPECT_EQ(hub_calls()[0].boxes, 1);
        doomed() = nullptr;
        object_free(q);
    }
    object_free(hubobj);
}

TEST_F(Controller, FreeingThePatcherInsideATransactionResumesLoadbang)
{
    t_jpatcher* q = kiv::test::load_patch(R"({"patcher": {"boxes": [
        {"box": {"id": "obj-1", "kivclass": "newobj", "text": "undo_probe", "patching_rect": [10, 10, 60, 22]}}],
        "lines": []}})");
    auto* other = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(q)));
    ASSERT_EQ(jpatchercontroller_begintransaction(other, "open"), 0);
    // Two levels are open but loadbang is suspended once, so freeing the patcher has to resume it
    // exactly once, not once per level.
    ASSERT_EQ(jpatchercontroller_begintransaction(other, "nested"), 0);
    jpatchercontroller_addnewbox(other, reinterpret_cast<object*>(kiv::test::box_with_id(q, "obj-1")));
    EXPECT_EQ(loadbang_suspended(), suspended + 1);
    object_free(q);
    EXPECT_EQ(loadbang_suspended(), suspended);
    // The waiting box goes away with its patcher and gets no loadbang, even though the suspension
    // is lifted.
    EXPECT_EQ(loadbangs(), 0);
}

}  // namespace

namespace {

// A patcher file's "undo" entry gives the controller its stacks as they were saved.
TEST(ControllerLoading, APatcherFilesUndoEntryRestoresTheStacks)
{
    // The only saved command has the same number as the saved state, 3. No redo stack is given,
    // and the test frees the patcher itself.
    t_jpatcher* p = kiv::test::load_patch(R"({"patcher": {"boxes": [], "lines": [],
        "undo": {"savedserialnumber": 3, "undostack": [
            {"name": "moved", "serialnumber": 3, "do_invocations": [{"message": "setboxrect", "arguments": [1]}],
             "undo_invocations": [{"message": "setboxrect", "arguments": [0]}]}]}}})");
    ASSERT_NE(p, nullptr);
    auto* ctl = reinterpret_cast<t_jpatchercontroller*>(jpatcher_get_controller(reinterpret_cast<object*>(p)));
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 1);
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "moved");
    EXPECT_EQ(ctl->undomanager->savedserialnumber, 3);
    object_free(p);
}

}  // namespace
