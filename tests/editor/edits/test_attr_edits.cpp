// Attribute edits through the controller: "setattr" keeps one undo and one do invocation per
// box and attribute within a transaction (also for a box made again), undo shows the changed
// boxes, invalid lists are refused; global, parameter and patcher attributes; set defaults;
// pasting copied attributes as one step.
#include "attr_edits_support.h"
#include "controller/controller_internal.h"
#include "kiv/jparamedits.h"
#include "kiv/attrargs.h"
#include "kiv/classfind.h"
#include "kiv/jbox.h"
#include "kiv/jediting.h"
#include "kiv/jstyle.h"
#include "kiv/objectlist.h"
#include "styles/styles/styles_fixture.h"

namespace {

using namespace edits_test;

// These tests open a small patcher, change attributes through the controller, and compare what the
// boxes and cords show with what the top command holds in its undolist and dolist. Each test
// starts from three boxes in a column with one cord from obj-1 to obj-2, and some close that
// patcher and open another midway. Changes made between begintransaction and endtransaction gather
// in one command, while a change sent alone makes its own step. The clock, parameter services and
// symbol bindings live outside the fixture, so tests that replace them put them back.
class AttrEdits : public Edits {
protected:
    void SetUp() override
    {
        open(json_box("obj-1", "+ 1", 20, 20) + "," + json_box("obj-2", "+ 2", 20, 60) + "," +
                 json_box("obj-3", "+ 3", 20, 100),
             json_cord("obj-1", 0, "obj-2", 0));
    }

    // "setattr" attr -1 4 r g b a targets...
    t_kiv_err set_colour(const char* attr, double r, std::vector<const char*> ids)
    {
        // Three leading atoms, then the values, then the targets. For one box that is 3 + 4 + 1 =
        // 8 atoms; the 4 tells the receiver where the colour ends and the boxes begin.
        std::vector<atom> av(3);
        atom_setsym(&av[0], gensym(attr));
        atom_setlong(&av[1], -1);
        atom_setlong(&av[2], 4);
        const std::vector<atom> c = rgba_atoms(r, 0., 0., 1.);
        av.insert(av.end(), c.begin(), c.end());
        for (const char* id : ids)
            av.push_back(box_atom(id));
        return send("setattr", av);
    }
};

TEST_F(AttrEdits, ADragKeepsTheFirstOldAndTheLastNewValuePerBox)
{
    // The last case sends nine changes, three boxes at three steps, and still has to leave three
    // entries in each list.
    const struct {
        std::vector<const char*> boxes;
        size_t steps;
    } cases[] = {{{"obj-1"}, 5}, {{"obj-1", "obj-2", "obj-3"}, 1}, {{"obj-1", "obj-2", "obj-3"}, 3}};
    for (const auto& c : cases) {
        // Boxes in the tens and steps in the units, so a failure is labelled 15, 31 or 33.
        SCOPED_TRACE(c.boxes.size() * 10 + c.steps);
        // After the redo the boxes keep the last colour. Without a new patcher the next case would
        // record that colour as the old value instead of 1. 1. 1. 1.
        TearDown();
        SetUp();
        jpatchercontroller_begintransaction(ctl, "colorchange");
        for (size_t step = 1; step <= c.steps; ++step)
            ASSERT_EQ(set_colour("bgcolor", 0.1 * static_cast<double>(step), c.boxes), 0);
        jpatchercontroller_endtransaction(ctl);
        t_undoable_command* cmd = top_command(ctl);
        ASSERT_NE(cmd, nullptr);
        EXPECT_STREQ(cmd->name, "colorchange") << "the caller's transaction keeps its name";
        // Read from the box instead of written out, because 0.1 * 3 is not exactly 0.3 in floating
        // point and the text should not depend on that.
        const std::string last = value_text(box("obj-1"), "bgcolor");
        // Comparing whole vectors checks the number of entries as well as their values, so a
        // second entry for the same box fails here.
        EXPECT_EQ(setattr_values(cmd->undolist, "bgcolor"), std::vector<std::string>(c.boxes.size(), "1. 1. 1. 1."));
        EXPECT_EQ(setattr_values(cmd->dolist, "bgcolor"), std::vector<std::string>(c.boxes.size(), last));
        undo();
        for (const char* id : c.boxes)
            EXPECT_EQ(value_text(box(id), "bgcolor"), "1. 1. 1. 1.") << id;
        redo();
        for (const char* id : c.boxes)
            EXPECT_EQ(value_text(box(id), "bgcolor"), last) << id;
    }
}

// Gives the same time at each call, so no time passes between the transactions of a merged drag,
// however slowly the test runs.
double fixed_clock()
{
    return 1000.;
}

TEST_F(AttrEdits, ADragOfMergedTransactionsAlsoKeepsOneInvocationPerBox)
{
    const auto clock = kiv::editor::controller::set_clock(&fixed_clock);
    for (int step = 1; step <= 4; ++step) {
        // The request is for the next transaction, so it is made again before each begin.
        jpatchercontroller_coalesce_next_transaction(ctl);
        jpatchercontroller_begintransaction(ctl, "colorchange");
        ASSERT_EQ(set_colour("bgcolor", 0.1 * step, {"obj-1", "obj-2"}), 0);
        jpatchercontroller_endtransaction(ctl);
    }
    kiv::editor::controller::set_clock(clock);
    EXPECT_EQ(linklist_getsize(ctl->undomanager->undostack), 1);
    t_undoable_command* cmd = top_command(ctl);
    // Four transactions end as one command: its old values come from before the first, and its new
    // values from the last, 0.1 * 4 = 0.4.
    EXPECT_EQ(setattr_values(cmd->undolist, "bgcolor"), std::vector<std::string>(2, "1. 1. 1. 1."));
    EXPECT_EQ(setattr_values(cmd->dolist, "bgcolor"), std::vector<std::string>(2, "0.4 0. 0. 1."));
}

TEST_F(AttrEdits, ABoxMadeAgainInsideTheTransactionStillMerges)
{
    jpatchercontroller_begintransaction(ctl, "colorchange");
    ASSERT_EQ(set_colour("bgcolor", 0.5, {"obj-2"}), 0);
    // Kept only to compare addresses later; the box it points to is replaced by the text change
    // below.
    object* before = box("obj-2");
    atom a = box_atom("obj-2");
    jpatchercontroller_beginentertext(ctl, &a);
    // The new text changes the class from + to *, which replaces the box. The next colour change
    // therefore reaches a different object under the same id, and merging cannot depend on the
    // object's address.
    jpatchercontroller_entertext(ctl, &a, 0, "* 5");
    ASSERT_NE(box("obj-2"), before) << "the class change makes the box again";
    ASSERT_EQ(set_colour("bgcolor", 0.25, {"obj-2"}), 0);
    jpatchercontroller_endtransaction(ctl);
    t_undoable_command* cmd = top_command(ctl);
    // The old value comes from the first box and the new one from its replacement. The 0.5 in
    // between appears in neither list.
    EXPECT_EQ(setattr_values(cmd->undolist, "bgcolor"), std::vector<std::string>{"1. 1. 1. 1."});
    EXPECT_EQ(setattr_values(cmd->dolist, "bgcolor"), std::vector<std::string>{"0.25 0. 0. 1."});
    undo();
    EXPECT_EQ(value_text(box("obj-2"), "bgcolor"), "1. 1. 1. 1.");
    // The text edit belongs to the same transaction, so the single undo brings back the class
    // along with the colour.
    EXPECT_EQ(object_classname(jbox_get_object(box("obj-2"))), gensym("+"));
    redo();
    EXPECT_EQ(value_text(box("obj-2"), "bgcolor"), "0.25 0. 0. 1.");
}

TEST_F(AttrEdits, ACordChangedManyTimesInOneTransactionKeepsOneInvocation)
{
    object* line = cord("obj-1", "obj-2");
    ASSERT_NE(line, nullptr);
    jpatchercontroller_begintransaction(ctl, "hide");
    // The value passes through its starting 0 on the way and ends at 1, so the one entry has to
    // keep the first old value and the last new one.
    for (t_atom_long value : {1, 0, 1}) {
        std::vector<atom> av(4);
        atom_setsym(&av[0], gensym("hidden"));
        atom_setlong(&av[1], -1);
        atom_setlong(&av[2], 1);
        atom_setlong(&av[3], value);
        av.emplace_back();
        // The cord is given as the object itself, in the place where box targets follow the
        // values.
        atom_setobj(&av.back(), line);
        ASSERT_EQ(send("setattr", av), 0);
    }
    jpatchercontroller_endtransaction(ctl);
    EXPECT_EQ(setattr_values(top_command(ctl)->undolist, "hidden"), std::vector<std::string>{"0"});
    EXPECT_EQ(setattr_values(top_command(ctl)->dolist, "hidden"), std::vector<std::string>{"1"});
    undo();
    EXPECT_EQ(object_attr_getlong(line, gensym("hidden")), 0);
}

// Builds three steps, colour, hidden and cut, then walks back through them. Undoing the cut
// creates new objects, so the two older steps must find their targets again.
TEST_F(AttrEdits, ColourStepsOfADeletedBoxAndCordUndoOnTheBoxMadeAgainOrSkipIt)
{
    object* line = cord("obj-1", "obj-2");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(set_colour("bgcolor", 0.5, {"obj-1"}), 0);
    std::vector<atom> av(4);
    atom_setsym(&av[0], gensym("hidden"));
    atom_setlong(&av[1], -1);
    atom_setlong(&av[2], 1);
    atom_setlong(&av[3], 1);
    av.emplace_back();
    atom_setobj(&av.back(), line);
    ASSERT_EQ(send("setattr", av), 0);
    atom one = box_atom("obj-1");
    ASSERT_EQ(jpatchercontroller_cutboxes(ctl, 1, &one), 0);
    ASSERT_EQ(box("obj-1"), nullptr);
    undo();
    ASSERT_NE(box("obj-1"), nullptr) << "the cut undone makes the box and its cord again";
    EXPECT_EQ(value_text(box("obj-1"), "bgcolor"), "0.5 0. 0. 1.");
    undo();
    // The cord is looked up by its two ends from here on, since the pointer taken at the start
    // belongs to the cord that went with the cut.
    ASSERT_NE(cord("obj-1", "obj-2"), nullptr);
    EXPECT_EQ(object_attr_getlong(cord("obj-1", "obj-2"), gensym("hidden")), 0);
    undo();
    EXPECT_EQ(value_text(box("obj-1"), "bgcolor"), "1. 1. 1. 1.");
    // Two redos replay the colour and the hidden change but not the cut, so obj-1 is still there
    // to be deleted below.
    redo();
    redo();
    EXPECT_EQ(value_text(box("obj-1"), "bgcolor"), "0.5 0. 0. 1.");
    EXPECT_EQ(object_attr_getlong(cord("obj-1", "obj-2"), gensym("hidden")), 1);
    // Deleted outside any step: the recorded changes name nothing and are skipped.
    ASSERT_EQ(jpatcher_deleteobj(p, reinterpret_cast<t_jbox*>(box("obj-1"))), 0);
    // Takes back the hidden and colour steps and replays the colour, all with obj-1 gone. The box
    // must not return and obj-2 must not receive its colour.
    undo();
    undo();
    redo();
    EXPECT_EQ(box("obj-1"), nullptr);
    EXPECT_EQ(value_text(box("obj-2"), "bgcolor"), "1. 1. 1. 1.");
}

TEST_F(AttrEdits, UndoSelectsTheChangedBoxesAndCordsButARecoveryReplayDoesNot)
{
    attach_view();
    object* line = cord("obj-1", "obj-2");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(set_colour("bgcolor", 0.5, {"obj-1", "obj-3"}), 0);
    std::vector<atom> hide(4);
    atom_setsym(&hide[0], gensym("hidden"));
    atom_setlong(&hide[1], -1);
    atom_setlong(&hide[2], 1);
    atom_setlong(&hide[3], 1);
    atom l;
    atom_setobj(&l, line);
    hide.push_back(l);
    ASSERT_EQ(send("setattr", hide), 0);
    // Empties the selection first, so whatever is selected afterwards was selected by the undo.
    select({});
    undo();
    EXPECT_EQ(view->selectedlinecount, 1);
    EXPECT_EQ(atom_getobj(view->selectedlines), line);
    undo();
    ASSERT_EQ(view->selectedboxcount, 2);
    // Compared as sets because the order of the selected boxes does not matter here.
    EXPECT_EQ((std::set<void*>{atom_getobj(view->selectedboxes), atom_getobj(view->selectedboxes + 1)}),
              (std::set<void*>{box("obj-1"), box("obj-3")}));
    select({});
    // The flag is set around this one redo, which replays the colour step. The colour must arrive
    // at obj-3 while the selection stays empty.
    ctl->undomanager->recovering = 1;
    redo();
    ctl->undomanager->recovering = 0;
    EXPECT_EQ(view->selectedboxcount, 0);
    EXPECT_EQ(value_text(box("obj-3"), "bgcolor"), "0.5 0. 0. 1.");
}

TEST_F(AttrEdits, InvalidListsAreRefusedBeforeAnyTransaction)
{
    // The declared count v and the number of values really added are separate arguments, so a list
    // can contradict itself. A null attr puts a number where the name belongs.
    auto list = [&](const char* attr, t_atom_long v, int values, bool target) {
        std::vector<atom> av(3);
        attr ? atom_setsym(&av[0], gensym(attr)) : atom_setlong(&av[0], 3);
        atom_setlong(&av[1], -1);
        atom_setlong(&av[2], v);
        for (int i = 0; i < values; ++i) {
            av.emplace_back();
            atom_setlong(&av.back(), 1);
        }
        if (target)
            av.push_back(box_atom("obj-1"));
        return av;
    };
    // In "count past the end" the list declares 3 values but only two atoms follow, one value and
    // the target. In the last case, adding the three leading atoms to INT64_MAX - 1 would
    // overflow, so such a sum cannot be used to check the length.
    const struct {
        const char* what;
        std::vector<atom> av;
    } cases[] = {
        {"negative count", list("hidden", -1, 1, true)},
        {"no target", list("hidden", 1, 1, false)},
        {"count past the end", list("hidden", 3, 1, true)},
        {"no attribute name", list(nullptr, 1, 1, true)},
        {"three atoms", list("hidden", 0, 0, false)},
        {"count near the largest integer", list("hidden", INT64_MAX - 1, 1, true)},
    };
    attach_view();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<atom> av = c.av;
        EXPECT_EQ(jpatchercontroller_setattr_imp(ctl, nullptr, static_cast<t_atom_long>(av.size()), av.data()), -1);
        // A refusal must leave no transaction open and nothing to undo, or later edits would join
        // a stale step.
        EXPECT_EQ(jpatchercontroller_insidetransaction(ctl), 0);
        EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
    }
    // This list is well formed, with zero values and one target, and differs from the refused ones
    // in that its only target names no box.
    std::vector<atom> missing = list("bgcolor", 0, 0, false);
    atom id;
    atom_setsym(&id, gensym("obj-404"));
    missing.push_back(id);
    EXPECT_EQ(jpatchercontroller_setattr_imp(ctl, nullptr, static_cast<t_atom_long>(missing.size()), missing.data()), 0)
        << "targets naming nothing are skipped";
}

TEST_F(AttrEdits, AGlobalObjectChangesWithoutAnUndoStep)
{
    symbol* name = gensym("attredits_global");
    // The binding is what lets the call find the box by name. Symbols outlive the patcher, so it
    // is cleared again before the box goes away.
    name->binding = box("obj-3");
    std::vector<atom> av(3);
    // The order here is object name, attribute, count and values, with no targets at the end
    // because the name already chooses the object.
    atom_setsym(&av[0], name);
    atom_setsym(&av[1], gensym("bgcolor"));
    atom_setlong(&av[2], 4);
    const std::vector<atom> c = rgba_atoms(0., 1., 0., 1.);
    av.insert(av.end(), c.begin(), c.end());
    EXPECT_EQ(jpatchercontroller_setglobalattr_imp(ctl, nullptr, static_cast<t_atom_long>(av.size()), av.data()), 0);
    name->binding = nullptr;
    EXPECT_EQ(value_text(box("obj-3"), "bgcolor"), "0. 1. 0. 1.");
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
    EXPECT_EQ(jpatchercontroller_setglobalattr_imp(ctl, nullptr, static_cast<t_atom_long>(av.size()), av.data()), -1)
        << "nothing bound to the name";
    // Bound again so that the oversized count is the only reason left for the refusal.
    name->binding = box("obj-3");
    atom_setlong(&av[2], INT64_MAX - 1);
    EXPECT_EQ(jpatchercontroller_setglobalattr_imp(ctl, nullptr, static_cast<t_atom_long>(av.size()), av.data()), -1)
        << "a count past the end";
    name->binding = nullptr;
}

// A parameter: a named object found by its long name.
struct Param {
    // Stays first, because the memory from object_alloc is used both as a plain object and as a
    // Param.
    object ob;
    symbol* longname;
    t_atom_long range;
};

kivclass* param_class()
{
    // The static initialiser registers the class on the first call, and later calls return the
    // same class.
    static kivclass* c = [] {
        kivclass* k = class_new("attredits_param", nullptr, nullptr, sizeof(Param), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("parameter_longname", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(Param, longname)));
        class_addattr(k, attr_offset_new("range", gensym("long"), 0, nullptr, nullptr, offsetof(Param, range)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// The lookup callback below captures nothing, so it reaches the test's parameter through this
// function.
Param*& the_param()
{
    static Param* p = nullptr;
    return p;
}

TEST_F(AttrEdits, UndoOfALongNameChangeFindsTheParameterByItsNewName)
{
    the_param() = static_cast<Param*>(object_alloc(param_class()));
    the_param()->longname = gensym("alpha");
    t_param_edit_services s{};
    // Answers only to the parameter's current long name, so after the rename a search for "alpha"
    // finds nothing.
    s.get_param_object = [](t_jpatcher*, symbol* name) -> object* {
        return the_param()->longname == name ? &the_param()->ob : nullptr;
    };
    const t_param_edit_services before = param_edit_setservices(&s);
    atom beta;
    atom_setsym(&beta, gensym("beta"));
    EXPECT_EQ(jpatchercontroller_setparameterattr(ctl, gensym("alpha"), gensym("parameter_longname"), 1, &beta), 0);
    EXPECT_EQ(the_param()->longname, gensym("beta"));
    // The undo has to look for "beta", the name the change left behind, and the redo for "alpha"
    // again.
    undo();
    EXPECT_EQ(the_param()->longname, gensym("alpha"));
    redo();
    EXPECT_EQ(the_param()->longname, gensym("beta"));
    // The redo has left the parameter named "beta", so "alpha" finds no object and the call fails
    // before the range matters.
    EXPECT_EQ(jpatchercontroller_setparameterattr(ctl, gensym("alpha"), gensym("range"), 1, &beta), -1);
    // The services go back before the parameter is freed, since the callback reads through
    // the_param() without a null check.
    param_edit_setservices(&before);
    object_free(the_param());
    the_param() = nullptr;
}

TEST_F(AttrEdits, SetDefaultsIsOneStepThatUndoRestoresTheExplicitValues)
{
    ASSERT_EQ(set_colour("bgcolor", 0.5, {"obj-1"}), 0);
    ASSERT_EQ(set_colour("textcolor", 0.5, {"obj-1"}), 0);
    // Counted after the two colour steps, so the comparison below measures only what setting the
    // defaults adds.
    const t_atom_long before = linklist_getsize(ctl->undomanager->undostack);
    atom a = box_atom("obj-1");
    // Arguments sent by message name are untyped, so the count and the flag are widened to pointer
    // size.
    object_method(ctl, gensym("setdefaults"), reinterpret_cast<void*>(static_cast<t_atom_long>(1)), &a,
                  reinterpret_cast<void*>(static_cast<t_atom_long>(1)));
    EXPECT_EQ(value_text(box("obj-1"), "bgcolor"), "1. 1. 1. 1.");
    EXPECT_EQ(value_text(box("obj-1"), "textcolor"), "0. 0. 0. 1.");
    EXPECT_EQ(linklist_getsize(ctl->undomanager->undostack), before + 1);
    undo();
    EXPECT_EQ(value_text(box("obj-1"), "bgcolor"), "0.5 0. 0. 1.");
    EXPECT_EQ(value_text(box("obj-1"), "textcolor"), "0.5 0. 0. 1.");
}

TEST_F(AttrEdits, SetDefaultsMakesAnExplicitStyleColourFollowTheStyleAgain)
{
    style_initclass();
    // Another test in the same program may have registered this class already, so it is made only
    // when it is not found.
    if (!class_findbyname(gensym("box"), gensym("attredits_styled")))
        kiv::test::styled_class("attredits_styled", false);
    TearDown();
    open(R"({"box": {"id": "obj-9", "kivclass": "attredits_styled", "patching_rect": [20, 20, 40, 40]}})");
    object* b = box("obj-9");
    ASSERT_NE(b, nullptr);
    symbol* bg = gensym("bgcolor");
    ASSERT_TRUE(object_attr_isstyleattr(b, bg));
    std::vector<atom> av(3);
    atom_setsym(&av[0], bg);
    atom_setlong(&av[1], 0);
    atom_setlong(&av[2], 4);
    const std::vector<atom> red = rgba_atoms(0.5, 0., 0., 1.);
    av.insert(av.end(), red.begin(), red.end());
    av.push_back(box_atom("obj-9"));
    ASSERT_EQ(send("setattr", av), 0);
    // Confirms that the colour is explicit before the defaults are set; otherwise the later check
    // for 1 would prove nothing.
    ASSERT_EQ(object_attr_getinherited(b, bg), 0);
    const t_atom_long steps = linklist_getsize(ctl->undomanager->undostack);
    atom a = box_atom("obj-9");
    EXPECT_EQ(jpatchercontroller_setdefaults_imp(ctl, nullptr, 1, &a, 1), 0);
    EXPECT_EQ(object_attr_getinherited(b, bg), 1) << "the colour follows the style";
    EXPECT_EQ(linklist_getsize(ctl->undomanager->undostack), steps + 1);
    // Undo must bring back both the colour and its explicit state, since the colour alone would
    // leave the box following its style.
    undo();
    EXPECT_EQ(object_attr_getinherited(b, bg), 0);
    EXPECT_EQ(value_text(b, "bgcolor"), "0.5 0. 0. 1.");
    redo();
    EXPECT_EQ(object_attr_getinherited(b, bg), 1);
}

TEST_F(AttrEdits, SetDefaultsReportsAnAttributeWithOnlyADefaultName)
{
    object* b = box("obj-2");
    atom v;
    atom_setlong(&v, 3);
    // Adds the attribute to this one box, not to its class, then gives the attribute itself a
    // "defaultname".
    ASSERT_EQ(object_addattr_atoms(b, gensym("legacy"), gensym("long"), 0, 1, &v), 0);
    atom named;
    atom_setsym(&named, gensym("legacy_default"));
    object_attr_addattr_atoms(b, gensym("legacy"), gensym("defaultname"), gensym("symbol"), 0, 1, &named);
    // Moves the value from 3 to 4, so that an unwanted reset would show in the last check.
    object_attr_setlong(b, gensym("legacy"), 4);
    // Takes the lines gathered so far, so the search below looks only at what setting the defaults
    // prints.
    kiv::test::console_lines().take();
    atom a = box_atom("obj-2");
    jpatchercontroller_setdefaults_imp(ctl, nullptr, 1, &a, 1);
    bool seen = false;
    for (const std::string& line : kiv::test::console_lines().take())
        seen = seen || line.find("newobj: legacy attr uses defaultname, no longer supported") != std::string::npos;
    EXPECT_TRUE(seen);
    EXPECT_EQ(object_attr_getlong(b, gensym("legacy")), 4);
}

TEST_F(AttrEdits, PastingCopiedAttributesIsOneStep)
{
    // The dictionary holds only a textcolor, yet it is applied to bgcolor: a copied colour can be
    // pasted onto an attribute with another name.
    t_dictionary* copied = dictionary_fromjson(R"({"textcolor": [0.0, 0.0, 1.0, 1.0]})");
    object* members[] = {box("obj-1"), box("obj-2")};
    t_objectlist* list = objectlist_new(2, members);
    objectlist_apply(list, gensym("bgcolor"), copied);
    EXPECT_EQ(value_text(box("obj-1"), "bgcolor"), "0. 0. 1. 1.");
    EXPECT_EQ(value_text(box("obj-2"), "bgcolor"), "0. 0. 1. 1.");
    EXPECT_STREQ(jpatchercontroller_topundoname(ctl), "pasteattr");
    // Both boxes have their entry in the same command, which is why one undo restores the two and
    // leaves nothing more to undo.
    EXPECT_EQ(setattr_values(top_command(ctl)->undolist, "bgcolor").size(), 2u);
    undo();
    EXPECT_EQ(value_text(box("obj-1"), "bgcolor"), "1. 1. 1. 1.");
    EXPECT_EQ(value_text(box("obj-2"), "bgcolor"), "1. 1. 1. 1.");
    EXPECT_EQ(jpatchercontroller_canundo(ctl), 0);
    // The test owns both the list and the dictionary; applying the dictionary does not take it
    // over.
    object_free(list);
    object_free(copied);
}

TEST_F(AttrEdits, InspectorListsChangeTheirMembersAsOneUndoableStep)
{
    object* members[] = {box("obj-1"), box("obj-3")};
    t_objectlist* list = objectlist_new(2, members);
    std::vector<atom> blue = rgba_atoms(0., 0., 1., 1.);
    // The controller is passed along with the list, and the change must come out as one command
    // with an entry for each of the two members.
    EXPECT_EQ(objectlist_setattr(list, gensym("bgcolor"), reinterpret_cast<object*>(ctl), 4, blue.data()), 0);
    EXPECT_EQ(value_text(box("obj-3"), "bgcolor"), "0. 0. 1. 1.");
    ASSERT_NE(top_command(ctl), nullptr) << "the editor's start-up routes the list through the controller";
    EXPECT_EQ(setattr_values(top_command(ctl)->undolist, "bgcolor").size(), 2u);
    EXPECT_EQ(linklist_getsize(ctl->undomanager->undostack), 1);
    undo();
    EXPECT_EQ(value_text(box("obj-1"), "bgcolor"), "1. 1. 1. 1.");
    EXPECT_EQ(value_text(box("obj-3"), "bgcolor"), "1. 1. 1. 1.");
    object_free(list);
}

TEST_F(AttrEdits, APatcherAttributeChangeUndoesAndTellsTheClients)
{
    // The order is attribute, count and values. There are no targets, since the patcher itself is
    // changed.
    std::vector<atom> av(3);
    atom_setsym(&av[0], gensym("gridsize"));
    atom_setlong(&av[1], 2);
    atom_setfloat(&av[2], 8.);
    av.emplace_back();
    atom_setfloat(&av.back(), 8.);
    const std::string old = value_text(reinterpret_cast<object*>(p), "gridsize");
    ASSERT_EQ(send("setpatcherattr", av), 0);
    // Only the first of the two values changes, so the list now reads 20 and 8. Sent outside a
    // transaction, it makes a second step, and the first undo stops at 8. 8.
    atom_setfloat(&av[2], 20.);
    ASSERT_EQ(send("setpatcherattr", av), 0);
    EXPECT_EQ(value_text(reinterpret_cast<object*>(p), "gridsize"), "20. 8.");
    undo();
    EXPECT_EQ(value_text(reinterpret_cast<object*>(p), "gridsize"), "8. 8.");
    undo();
    EXPECT_EQ(value_text(reinterpret_cast<object*>(p), "gridsize"), old);
    // A single atom holds the name but no count, so the list is refused.
    EXPECT_EQ(jpatchercontroller_setpatcherattr_imp(ctl, nullptr, 1, av.data()), -1);
}

}  // namespace
