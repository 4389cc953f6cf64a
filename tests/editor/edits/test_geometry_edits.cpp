// Geometry edits through the controller: what one drag records, alignment, distribution and
// the grid with their undo, stacking order with its undo, cord midpoints moved over a drag,
// and lining up boxes joined by a cord.
#include <cmath>
#include <functional>

#include "edits_fixture.h"
#include "kiv/jpatchercontroller_geometry.h"
#include "kiv/linklist.h"

namespace {

using namespace edits_test;

// Coordinates are in x, y, width, height order, so the tables below can write a box as {20, 20,
// 60, 22}.
struct Rect {
    double x, y, w, h;
};

// The position in the list becomes the id: rects[0] is "b0", rects[1] is "b1". The tests look
// boxes up by these ids, so reordering a list renames its boxes. An empty list gives an empty
// string.
std::string boxes_at(const std::vector<Rect>& rects)
{
    std::string out;
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        out += (i ? "," : "") + json_box("b" + std::to_string(i), "+ " + std::to_string(i), r.x, r.y, r.w, r.h);
    }
    return out;
}

class GeometryEdits : public Edits {
protected:
    atom sym(const char* s)
    {
        atom a;
        atom_setsym(&a, gensym(s));
        return a;
    }
    atom num(double v)
    {
        atom a;
        atom_setfloat(&a, v);
        return a;
    }
    atom whole(t_atom_long v)
    {
        atom a;
        atom_setlong(&a, v);
        return a;
    }
    // Gives the atoms in id order, b0 first, which is also the argument order the commands see.
    // Call it after open(), because the atoms stand for boxes of the patcher that is open at that
    // moment.
    std::vector<atom> all_boxes(size_t n)
    {
        std::vector<atom> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(box_atom(("b" + std::to_string(i)).c_str()));
        return out;
    }
    // Index 0 is the newest command. Tests that send several commands without undoing them depend
    // on that, and there must be at least one command on the stack.
    t_undoable_command* top() const
    {
        return static_cast<t_undoable_command*>(linklist_getindex(ctl->undomanager->undostack, 0));
    }
    // The invocations of a list with the selector, and the first argument when given.
    std::vector<t_invocation*> recorded(t_linklist* list, const char* selector, const char* first = nullptr) const
    {
        std::vector<t_invocation*> out;
        for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i) {
            auto* inv = static_cast<t_invocation*>(linklist_getindex(list, i));
            // Symbols from gensym are unique per name, so comparing pointers is enough. The
            // arguments are read only when the selector matches and a first argument was asked
            // for.
            if (inv->selector == gensym(selector) && (!first || atom_getsym(inv->arguments) == gensym(first)))
                out.push_back(inv);
        }
        return out;
    }
};

// The EXPECT checks do not stop the test, so one failure still reports the other three fields.
void expect_rect(const t_rect& r, const Rect& want)
{
    EXPECT_DOUBLE_EQ(r.x, want.x);
    EXPECT_DOUBLE_EQ(r.y, want.y);
    EXPECT_DOUBLE_EQ(r.width, want.w);
    EXPECT_DOUBLE_EQ(r.height, want.h);
}

// Five rectangles for one box inside one outer transaction: one do entry with the last
// rectangle, one undo entry with the rectangle before the first call.
TEST_F(GeometryEdits, RepeatedRectanglesOfOneDragRecordOnePair)
{
    open(boxes_at({{20, 20, 60, 22}}));
    // This outer transaction is what joins the five calls below into a single undo step.
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "drag"), 0);
    for (int i = 1; i <= 5; ++i) {
        // x runs through 30, 40, 50, 60 and 70 while the rest stays fixed, so only x tells which
        // call a recorded rectangle came from.
        t_rect r{20.0 + 10 * i, 20, 60, 22};
        atom b = box_atom("b0");
        ASSERT_EQ(jpatchercontroller_setboxrect(ctl, SETBOXRECT_TRANSACTION, &b, gensym("patching_rect"), &r), 0);
    }
    ASSERT_EQ(jpatchercontroller_endtransaction(ctl), 0);
    ASSERT_EQ(linklist_getsize(ctl->undomanager->undostack), 1);
    const auto done = recorded(top()->dolist, "setboxrect");
    const auto undone = recorded(top()->undolist, "setboxrect");
    // Fatal checks, because the lines below index element 0 of both vectors.
    ASSERT_EQ(done.size(), 1u);
    ASSERT_EQ(undone.size(), 1u);
    // The arguments are the rectangle kind, the box count, the box, then x, y, width and height,
    // so with one box index 3 is x: 70 from the last call, and 20 from before the first.
    EXPECT_DOUBLE_EQ(atom_getfloat(done[0]->arguments + 3), 70);
    EXPECT_DOUBLE_EQ(atom_getfloat(undone[0]->arguments + 3), 20);
    undo();
    expect_rect(rect("b0"), {20, 20, 60, 22});
    redo();
    expect_rect(rect("b0"), {70, 20, 60, 22});
}

// A finished resize records the rectangles and, when the font size changed, the sizes too;
// outside a transaction it records nothing.
TEST_F(GeometryEdits, FinishedResizeRecordsFontSizeWhenItChanged)
{
    open(boxes_at({{20, 20, 60, 22}}));
    t_rect start{20, 20, 60, 22};
    const double size = jbox_get_fontsize(box("b0"));
    // The sized pass doubles this value, and doubling zero would change nothing and so record
    // nothing.
    ASSERT_GT(size, 0);
    // No transaction is open yet, so there is no command to add to and the call reports -1.
    EXPECT_EQ(jpatchercontroller_finishmoveorsizebox(ctl, box("b0"), gensym("patching_rect"), &start, size), -1);
    for (const bool sized : {false, true}) {
        SCOPED_TRACE(sized);
        ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "resize"), 0);
        t_rect now{20, 20, 120, 44};
        // The box is changed directly, not through the controller. The finishing call then takes
        // the old state from its arguments (start and size) and the new state from the box itself.
        jbox_set_patching_rect(box("b0"), &now);
        if (sized)
            jbox_set_fontsize(box("b0"), size * 2);
        ASSERT_EQ(jpatchercontroller_finishmoveorsizebox(ctl, box("b0"), gensym("patching_rect"), &start, size), 0);
        // The transaction is still open here, so its lists are reached through ctl->current and
        // not through top().
        const auto undo_sizes = recorded(ctl->current->undolist, "setattr", "fontsize");
        const auto do_sizes = recorded(ctl->current->dolist, "setattr", "fontsize");
        EXPECT_EQ(recorded(ctl->current->undolist, "setboxrect").size(), 1u);
        EXPECT_EQ(recorded(ctl->current->dolist, "setboxrect").size(), 1u);
        // Must be fatal: the sized branch below reads element 0 of both lists.
        ASSERT_EQ(undo_sizes.size(), sized ? 1u : 0u);
        ASSERT_EQ(do_sizes.size(), sized ? 1u : 0u);
        if (sized) {
            // As with setboxrect, three atoms come before the value in a setattr record, so the
            // font size is at index 3.
            EXPECT_DOUBLE_EQ(atom_getfloat(undo_sizes[0]->arguments + 3), size);
            EXPECT_DOUBLE_EQ(atom_getfloat(do_sizes[0]->arguments + 3), size * 2);
        }
        jpatchercontroller_endtransaction(ctl);
        undo();
        expect_rect(rect("b0"), {20, 20, 60, 22});
        // Puts the starting size back whatever the undo did to it, so each pass ends with the size
        // it began with.
        jbox_set_fontsize(box("b0"), size);
    }
}

// Each operation on the boxes in argument order, the rectangles it leaves, and one undo that
// puts every box back.
TEST_F(GeometryEdits, AlignmentDistributionAndGridPlaceBoxesAndUndoInOneStep)
{
    struct Case {
        const char* what;
        const char* selector;
        std::vector<atom> head;  // arguments before the boxes
        // Entry i of before and after both describe box "b" + i, whatever order the command itself
        // works in.
        std::vector<Rect> before;
        // Distribution shares out the space left between the outer edges. Down: the boxes span 0
        // to 220 and fill 60, so the two gaps are 80 and the middle box lands at 0 + 20 + 80 =
        // 100. In the overlapping case the span is 70 but the widths add up to 150; the gap is
        // held at 0 instead of going negative, which gives 0, 50 and 100.
        std::vector<Rect> after;
    };
    // The centre, right, middle and bottom cases use the bounds of the whole group. Centre: the
    // boxes span x 10 to 140, so the middle is 75, and widths 60 and 40 give 75 - 30 = 45 and 75 -
    // 20 = 55. Middle: y spans 20 to 80, so 50 - 11 = 39 and 50 - 15 = 35. In the row case y
    // becomes 30, the value of b1, the leftmost box, and not the 10 of the first argument or the
    // smallest value, 0.
    const Case cases[] = {
        {"equal spread makes a column", "alignboxes", {sym("patching_rect")},
         {{50, 50, 60, 22}, {0, 0, 60, 22}, {100, 100, 60, 22}},
         {{0, 50, 60, 22}, {0, 0, 60, 22}, {0, 100, 60, 22}}},
        {"wider spread makes a row", "alignboxes", {sym("patching_rect")},
         {{200, 10, 60, 22}, {0, 30, 60, 22}, {100, 0, 60, 22}},
         {{200, 30, 60, 22}, {0, 30, 60, 22}, {100, 30, 60, 22}}},
        {"left", "alignboxes_specific", {sym("patching_rect"), sym("align_left")},
         {{10, 20, 60, 22}, {100, 50, 40, 30}}, {{10, 20, 60, 22}, {10, 50, 40, 30}}},
        {"center", "alignboxes_specific", {sym("patching_rect"), sym("align_center")},
         {{10, 20, 60, 22}, {100, 50, 40, 30}}, {{45, 20, 60, 22}, {55, 50, 40, 30}}},
        {"right", "alignboxes_specific", {sym("patching_rect"), sym("align_right")},
         {{10, 20, 60, 22}, {100, 50, 40, 30}}, {{80, 20, 60, 22}, {100, 50, 40, 30}}},
        {"top", "alignboxes_specific", {sym("patching_rect"), sym("align_top")},
         {{10, 20, 60, 22}, {100, 50, 40, 30}}, {{10, 20, 60, 22}, {100, 20, 40, 30}}},
        {"middle", "alignboxes_specific", {sym("patching_rect"), sym("align_middle")},
         {{10, 20, 60, 22}, {100, 50, 40, 30}}, {{10, 39, 60, 22}, {100, 35, 40, 30}}},
        {"bottom", "alignboxes_specific", {sym("patching_rect"), sym("align_bottom")},
         {{10, 20, 60, 22}, {100, 50, 40, 30}}, {{10, 58, 60, 22}, {100, 50, 40, 30}}},
        {"distributed across, given out of order", "distribute",
         {sym("patching_rect"), sym("distribute_horizontally")},
         {{100, 0, 20, 22}, {0, 0, 50, 22}, {10, 0, 50, 22}}, {{100, 0, 20, 22}, {0, 0, 50, 22}, {50, 0, 50, 22}}},
        {"overlapping boxes go edge to edge", "distribute", {sym("patching_rect"), sym("distribute_horizontally")},
         {{0, 0, 50, 22}, {10, 0, 50, 22}, {20, 0, 50, 22}}, {{0, 0, 50, 22}, {50, 0, 50, 22}, {100, 0, 50, 22}}},
        {"distributed down", "distribute", {sym("patching_rect"), sym("distribute_vertically")},
         {{0, 0, 50, 20}, {0, 40, 50, 20}, {0, 200, 50, 20}}, {{0, 0, 50, 20}, {0, 100, 50, 20}, {0, 200, 50, 20}}},
        {"grid of 15, halves away from zero", "applygrid", {sym("patching_rect"), num(15), num(15), whole(0)},
         {{22.5, 7, 50, 22}, {-22.5, -7.5, 50, 22}}, {{30, 0, 50, 22}, {-30, -15, 50, 22}}},
        {"grid with size", "applygrid", {sym("patching_rect"), num(15), num(10), whole(1)},
         {{22.5, 7, 50, 22}}, {{30, 10, 45, 20}}},
        {"no grid across keeps x", "applygrid", {sym("patching_rect"), num(0), num(10), whole(0)},
         {{22.5, 7, 50, 22}}, {{22.5, 10, 50, 22}}},
        {"a grid too fine to divide by keeps the box", "applygrid",
         {sym("patching_rect"), num(1e-320), num(1e-320), whole(1)}, {{22.5, 7, 50, 22}}, {{22.5, 7, 50, 22}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(boxes_at(c.before));
        std::vector<atom> av = c.head;
        // The boxes are added here and not in the table, because each case opens its own patcher
        // after the table is built.
        for (const atom& a : all_boxes(c.before.size()))
            av.push_back(a);
        EXPECT_EQ(send(c.selector, av), 0);
        // Grid cases round to the nearest multiple: 22.5 / 15 = 1.5 goes to 2, so x is 30, and
        // -7.5 / 15 = -0.5 goes to -1, so y is -15. With the size flag set, width 50 becomes 3 *
        // 15 = 45 and height 22 becomes 2 * 10 = 20. Dividing by 1e-320 overflows to infinity, and
        // there the box must keep its rectangle.
        for (size_t i = 0; i < c.after.size(); ++i)
            expect_rect(rect(("b" + std::to_string(i)).c_str()), c.after[i]);
        // This holds even for the case that leaves its box where it was: the command succeeds and
        // is still recorded.
        EXPECT_EQ(linklist_getsize(ctl->undomanager->undostack), 1);
        undo();
        for (size_t i = 0; i < c.before.size(); ++i)
            expect_rect(rect(("b" + std::to_string(i)).c_str()), c.before[i]);
        // The next pass opens a new patcher, so this one is closed first. The test framework calls
        // TearDown again after the body, so it has to cope with running twice in a row.
        TearDown();
    }
}

// Undo selects every box it moves back, not only the last one.
TEST_F(GeometryEdits, UndoSelectsEveryBoxItMoves)
{
    open(boxes_at({{0, 0, 60, 22}, {30, 100, 60, 22}, {60, 200, 60, 22}}));
    // The selection is read from the view, so one has to be attached before the undo.
    attach_view();
    std::vector<atom> av{sym("patching_rect"), sym("align_left")};
    for (const atom& a : all_boxes(3))
        av.push_back(a);
    ASSERT_EQ(send("alignboxes_specific", av), 0);
    undo();
    // A set, because the order in which undo selects the boxes does not matter here.
    std::set<object*> selected;
    for (t_atom_long i = 0; i < view->selectedboxcount; ++i)
        selected.insert(static_cast<object*>(atom_getobj(view->selectedboxes + i)));
    // b0 already stood at x = 0, so aligning left did not shift it, yet it is expected in the
    // selection with the others.
    EXPECT_EQ(selected, (std::set<object*>{box("b1"), box("b2"), box("b0")}));
}

// "moveboxes" goes on to the patcher; too few atoms or an offset that is no number is refused.
TEST_F(GeometryEdits, MovingBoxesNeedsARectangleKindAndTwoNumbers)
{
    open(boxes_at({{20, 20, 60, 22}}));
    std::vector<atom> av{sym("patching_rect"), num(5), num(-10), box_atom("b0")};
    EXPECT_EQ(jpatchercontroller_moveboxes_imp(ctl, gensym("moveboxes"), 4, av.data()), 0);
    expect_rect(rect("b0"), {25, 10, 60, 22});
    // Replaces the vertical offset with a symbol. The array stays like this for the later calls
    // that use it, including sizeboxes at the end.
    av[2] = sym("up");
    EXPECT_EQ(jpatchercontroller_moveboxes_imp(ctl, gensym("moveboxes"), 4, av.data()), -1);
    EXPECT_EQ(jpatchercontroller_moveboxes_imp(ctl, gensym("moveboxes"), 3, av.data()), -1);
    atom b = box_atom("b0");
    // The opposite offset brings the box from 25, 10 back to 20, 20, which also shows that the
    // refused calls in between did not move it.
    EXPECT_EQ(jpatchercontroller_moveboxes(ctl, 1, &b, gensym("patching_rect"), -5, 10), 0);
    expect_rect(rect("b0"), {20, 20, 60, 22});
    // The box pointer is valid, but a count of zero is refused and not treated as an empty
    // success.
    EXPECT_EQ(jpatchercontroller_moveboxes(ctl, 0, &b, gensym("patching_rect"), -5, 10), -1);
    EXPECT_EQ(jpatchercontroller_sizeboxes_imp(ctl, gensym("sizeboxes"), 4, av.data()), -1);
}

// A negative spacing counts as no grid, just like zero. With neither axis usable the call fails
// and records nothing, even with the size flag set; with one usable axis, as in the table above,
// it succeeds.
TEST_F(GeometryEdits, GridOfZeroBothWaysChangesNothing)
{
    open(boxes_at({{22.5, 7, 50, 22}}));
    std::vector<atom> av{sym("patching_rect"), num(0), num(-5), whole(1), box_atom("b0")};
    EXPECT_EQ(jpatchercontroller_applygrid_imp(ctl, gensym("applygrid"), 5, av.data()), -1);
    expect_rect(rect("b0"), {22.5, 7, 50, 22});
    EXPECT_EQ(linklist_getsize(ctl->undomanager->undostack), 0);
}

// Four boxes; a loaded patcher stacks them b3 at the back to b0 at the front.
class Stacking : public GeometryEdits {
protected:
    // Undo is checked against this starting order, so a mismatch fails here and the test body does
    // not run.
    void SetUp() override
    {
        open(boxes_at({{0, 0, 50, 22}, {0, 40, 50, 22}, {0, 80, 50, 22}, {0, 120, 50, 22}}));
        ASSERT_EQ(ids(), original);
    }
    // The atoms are pairs: a box, then the box directly in front of it. The vector is taken by
    // value because the call needs a pointer to atoms it may write to.
    t_kiv_err setzorder(std::vector<atom> av)
    {
        return jpatchercontroller_setzorder_imp(ctl, gensym("setzorder"), static_cast<t_atom_long>(av.size()),
                                                av.data());
    }
    // Back to front, the order ids() returns. It is set when the fixture is constructed, so SetUp
    // can already compare with it.
    const std::vector<std::string> original{"b3", "b2", "b1", "b0"};
};

// Each command, the order it leaves (back to front), and undo bringing back every box's
// former successor; redo repeats the command.
TEST_F(Stacking, CommandsRestackAndUndoRestoresEverySuccessor)
{
    struct Case {
        const char* selector;
        std::vector<const char*> boxes;
        std::vector<std::string> after;
    };
    // Boxes moved together keep their order among themselves: b3 and b2 brought to the front end
    // as b3, b2. The forward and backward commands move one place only, so moving b2 forward or b1
    // backward swaps the same two neighbours and leaves the same order.
    const Case cases[] = {
        {"bringtofront", {"b2"}, {"b3", "b1", "b0", "b2"}},
        {"bringtofront", {"b3", "b2"}, {"b1", "b0", "b3", "b2"}},
        {"sendtoback", {"b0"}, {"b0", "b3", "b2", "b1"}},
        {"sendtoback", {"b1", "b0"}, {"b1", "b0", "b3", "b2"}},
        {"bringforward", {"b2"}, {"b3", "b1", "b2", "b0"}},
        {"sendbackward", {"b1"}, {"b3", "b1", "b2", "b0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " " + c.boxes.front());
        std::vector<atom> av;
        for (const char* b : c.boxes)
            av.push_back(box_atom(b));
        EXPECT_EQ(send(c.selector, av), 0);
        EXPECT_EQ(ids(), c.after);
        undo();
        EXPECT_EQ(ids(), original);
        redo();
        EXPECT_EQ(ids(), c.after);
        // The patcher is shared by the cases, so this last undo gives the next one the original
        // order to start from.
        undo();
    }
}

TEST_F(Stacking, SetzorderRefusesOddCountsAndStopsOnContradictions)
{
    // Three atoms cannot form pairs, so the call is refused before anything is restacked.
    EXPECT_EQ(setzorder({sym("b3"), sym("b0"), sym("b1")}), -1);
    EXPECT_EQ(ids(), original);
    // b0 before b1 and b1 before b0 can never both hold.
    EXPECT_EQ(setzorder({sym("b0"), sym("b1"), sym("b1"), sym("b0")}), -1);
    // A consistent order is restored, the front box given "" for none in front of it.
    EXPECT_EQ(setzorder({sym("b0"), sym("b3"), sym("b3"), sym("b1"), sym("b1"), sym("b2"), sym("b2"), sym("")}), 0);
    // The four pairs link all four boxes into one chain, so the result does not depend on the
    // order the contradictory call left behind.
    EXPECT_EQ(ids(), (std::vector<std::string>{"b0", "b3", "b1", "b2"}));
}

TEST_F(Stacking, BackgroundCommandsAlsoRecordTheBackgroundAttribute)
{
    // The commands pile up without undo between passes. bringtofront is the contrast: it restacks
    // too, but touches no background attribute.
    for (const char* selector : {"includebg", "excludebg", "bringtofront"}) {
        SCOPED_TRACE(selector);
        EXPECT_EQ(send(selector, {box_atom("b1"), box_atom("b2")}), 0);
        const auto saved = recorded(top()->undolist, "setattr", "background");
        // The expected 2 is one saved value for each of the two boxes, while the stacking order
        // takes a single setzorder record per command.
        EXPECT_EQ(saved.size(), std::string(selector) == "bringtofront" ? 0u : 2u);
        EXPECT_EQ(recorded(top()->undolist, "setzorder").size(), 1u);
    }
    EXPECT_EQ(jbox_get_background(box("b1")), 0);
}

// A drag of a cord's midpoints in three steps under one transaction: one "midpoints" value
// before the drag in the undo list and one after it in the do list.
TEST_F(GeometryEdits, MidpointDragRecordsOnePairPerCord)
{
    open(boxes_at({{20, 20, 60, 22}, {200, 200, 60, 22}}), json_cord("b0", 0, "b1", 0));
    object* l = cord("b0", "b1");
    ASSERT_NE(l, nullptr);
    atom pts[4];
    // The values are x, y pairs, so these four are two bends, at (100, 101) and (102, 103).
    for (int i = 0; i < 4; ++i)
        atom_setfloat(pts + i, 100.0 + i);
    ASSERT_EQ(object_attr_setvalueof(l, gensym("midpoints"), 4, pts), 0);
    atom la;
    atom_setobj(&la, l);
    ASSERT_EQ(jpatchercontroller_begintransaction(ctl, "drag"), 0);
    // The flag is true for the first step only. It marks the start of the drag, where the value to
    // go back to is the one from before any movement.
    for (int step = 0; step < 3; ++step)
        EXPECT_EQ(jpatchercontroller_movelines(ctl, step == 0, 1, &la, 5, 10), 0);
    ASSERT_EQ(jpatchercontroller_endtransaction(ctl), 0);
    const auto before = recorded(top()->undolist, "setattr", "midpoints");
    const auto after = recorded(top()->dolist, "setattr", "midpoints");
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    // Three leading atoms, the four coordinates and one more atom after them.
    ASSERT_EQ(before[0]->count, 3 + 4 + 1);
    EXPECT_DOUBLE_EQ(atom_getfloat(before[0]->arguments + 3), 100);
    // Three steps of 5 across and 10 down: 100 + 15 = 115 for the first x and 101 + 30 = 131 for
    // the first y.
    EXPECT_DOUBLE_EQ(atom_getfloat(after[0]->arguments + 3), 115);
    EXPECT_DOUBLE_EQ(atom_getfloat(after[0]->arguments + 4), 131);

    EXPECT_EQ(jpatchercontroller_removesegment(ctl, &la, 0), 0);
    t_atom_long n = 0;
    atom* left = nullptr;
    // The getter allocates the array when it is handed a null pointer, and the caller has to free
    // it.
    object_attr_getvalueof(l, gensym("midpoints"), &n, &left);
    // Removing a segment takes out one bend, which is two of the four values.
    EXPECT_EQ(n, 2);
    if (left)
        sysmem_freeptr(left);
    // The atom has to lead to a cord: a box is refused, and so is a name that matches nothing.
    atom nothing = box_atom("b0");
    EXPECT_EQ(jpatchercontroller_removesegment(ctl, &nothing, 0), -1);
    atom_setsym(&nothing, gensym("nosuchcord"));
    EXPECT_EQ(jpatchercontroller_removesegment(ctl, &nothing, 0), -1);
}

// A cord from outlet 0 into inlet 0: the destination moves across until the inlet lies under
// the outlet; undo moves it back.
TEST_F(GeometryEdits, LiningUpConnectionsMovesTheDestinationUnderItsSource)
{
    open(boxes_at({{20, 20, 60, 22}, {140, 100, 60, 22}}), json_cord("b0", 0, "b1", 0));
    std::vector<atom> av = all_boxes(2);
    EXPECT_EQ(jpatchercontroller_alignconnections_imp(ctl, gensym("lineupconnections"), 2, av.data()), 0);
    // Only x changes. Both boxes have the same width, so outlet 0 and inlet 0 line up once b1 has
    // the x of b0, 20.
    expect_rect(rect("b1"), {20, 100, 60, 22});
    expect_rect(rect("b0"), {20, 20, 60, 22});
    undo();
    expect_rect(rect("b1"), {140, 100, 60, 22});
}

// The attribute values a geometry edit records come back on undo and go again on redo: the
// font size of a finished resize, background membership, and a cord's bends after a drag, a
// removed segment or a route around a box.
TEST_F(GeometryEdits, UndoRestoresTheAttributeValuesTheEditRecorded)
{
    // Looks the cord up on each call, since every case opens another patcher and an older pointer
    // would be stale. A cord without bends gives an empty vector.
    auto bends = [this] {
        t_atom_long n = 0;
        atom* av = nullptr;
        object_attr_getvalueof(cord("b0", "b1"), gensym("midpoints"), &n, &av);
        std::vector<double> out;
        for (t_atom_long i = 0; i < n; ++i)
            out.push_back(atom_getfloat(av + i));
        if (av)
            sysmem_freeptr(av);
        return out;
    };
    // Sets the bends directly on the cord. This must not leave a command behind, because the test
    // later expects the edit to be the only one on the stack.
    auto bend_cord = [this] {
        atom pts[4];
        for (int i = 0; i < 4; ++i)
            atom_setfloat(pts + i, 100.0 + i);
        object_attr_setvalueof(cord("b0", "b1"), gensym("midpoints"), 4, pts);
    };
    auto cord_atom = [this] {
        atom a;
        atom_setobj(&a, cord("b0", "b1"));
        return a;
    };
    // read turns whatever the edit changes into plain numbers, so one set of comparisons serves
    // font sizes, background flags and bends alike.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::function<void()> edit;
        std::function<std::vector<double>()> read;
    };
    const Case cases[] = {
        {"finished resize: font size and rectangle", [] {},
         [this] {
             // The old size and rectangle must be read before the setters below, as they are what
             // the finishing call records for undo.
             const double size = jbox_get_fontsize(box("b0"));
             t_rect start = rect("b0"), now{20, 20, 120, 44};
             jpatchercontroller_begintransaction(ctl, "resize");
             jbox_set_patching_rect(box("b0"), &now);
             jbox_set_fontsize(box("b0"), size * 2);
             jpatchercontroller_finishmoveorsizebox(ctl, box("b0"), gensym("patching_rect"), &start, size);
             jpatchercontroller_endtransaction(ctl);
         },
         [this] { return std::vector<double>{jbox_get_fontsize(box("b0")), rect("b0").width}; }},
        {"includebg: background", [] {}, [this] { send("includebg", {box_atom("b0"), box_atom("b2")}); },
         [this] {
             // The casts are needed because a braced list does not accept an integer variable
             // where a double is wanted.
             return std::vector<double>{double(jbox_get_background(box("b0"))), double(jbox_get_background(box("b2")))};
         }},
        {"midpoint drag", bend_cord,
         [&, this] {
             atom a = cord_atom();
             jpatchercontroller_begintransaction(ctl, "drag");
             for (int step = 0; step < 3; ++step)
                 jpatchercontroller_movelines(ctl, step == 0, 1, &a, 5, 10);
             jpatchercontroller_endtransaction(ctl);
         },
         bends},
        {"removed segment", bend_cord,
         [&, this] {
             atom a = cord_atom();
             jpatchercontroller_removesegment(ctl, &a, 0);
         },
         bends},
        {"route around a box", [] {}, [&, this] { send("route", {cord_atom()}); }, bends},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // b2 covers x 0 to 200 and y 100 to 130, right between b0 and b1, so the straight cord
        // crosses it and the route command has something to go around.
        open(boxes_at({{20, 20, 60, 22}, {20, 200, 60, 22}, {0, 100, 200, 30}}), json_cord("b0", 0, "b1", 0));
        c.prepare();
        // Read after prepare, so undo is expected to return to the prepared bends and not to a
        // straight cord.
        const std::vector<double> before = c.read();
        c.edit();
        const std::vector<double> after = c.read();
        // Without this, an edit that did nothing would pass the undo and redo checks below.
        EXPECT_NE(after, before);
        ASSERT_EQ(linklist_getsize(ctl->undomanager->undostack), 1);
        undo();
        EXPECT_EQ(c.read(), before);
        redo();
        EXPECT_EQ(c.read(), after);
        TearDown();
    }
}

}  // namespace
