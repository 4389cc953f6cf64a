// Moving and sizing boxes: the axis lock, the gesture's transaction and undo records, the
// aspect-ratio rule, refused sizes and scrolling the moved boxes into view.
#include <cmath>

#include "gesture_fixture.h"
#include "gestures/move_geometry.h"

namespace kiv::test {
namespace {

using kiv::patcherview::constrain_aspect_ratio;

class MoveBoxes : public GestureTest {};

// With Shift the drag keeps to one axis while the other stays under 10 units.
TEST_F(MoveBoxes, ShiftKeepsTheDragOnOneAxis)
{
    struct Case {
        double dx, dy;
        bool shift;
        double x, y;
    };
    const Case cases[] = {
        {25, 6, true, 65, 40},  {25, 12, true, 65, 52}, {6, 25, true, 40, 65},
        {25, 6, false, 65, 46}, {3, 4, true, 40, 44},
    };
    for (const Case& k : cases) {
        tbox* b = boxAt(40, 40);
        select({b});
        juce::ModifierKeys::currentModifiers =
            k.shift ? juce::ModifierKeys(juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        drag(b, k.dx, k.dy);
        EXPECT_DOUBLE_EQ(rectOf(b).x, k.x) << k.dx << "," << k.dy;
        EXPECT_DOUBLE_EQ(rectOf(b).y, k.y) << k.dx << "," << k.dy;
        object_free(b);
    }
}

// The transaction is named after the action and the boxes, and each box's start is recorded
// for undo before the transaction ends.
TEST_F(MoveBoxes, OneTransactionNamesTheBoxesAndRecordsTheirStarts)
{
    tbox* a = boxAt(40, 40);
    tbox* b = boxAt(140, 40);
    select({a});
    drag(a, 10, 5);
    EXPECT_EQ(moves_journal(), (std::vector<std::string>{"begin Move box", "record patching_rect 40 40 60 22 0", "end"}));
    EXPECT_TRUE(viewOf(a)->getProperties()[PatcherComponent::PROP_START_X].isVoid());
    moves_journal().clear();
    select({a, b});
    drag(a, 10, 5);
    ASSERT_EQ(moves_journal().size(), 4u);
    EXPECT_EQ(moves_journal().front(), "begin Move boxes");
    EXPECT_EQ(moves_journal().back(), "end");
    EXPECT_DOUBLE_EQ(rectOf(b).x, 150);
}

TEST_F(MoveBoxes, BeginningDuringAMoveOnlyEndsIt)
{
    tbox* b = boxAt(40, 40);
    select({b});
    c->mouseDownComponent = viewOf(b);
    g().beginMoveSelectedBoxes(*c);
    g().moveBoxes(*c, 20, 0);
    ASSERT_TRUE(c->movingBoxesActive);
    g().beginMoveSelectedBoxes(*c);
    EXPECT_FALSE(c->movingBoxesActive);
    EXPECT_TRUE(g().getMovingBoxes().empty());
    EXPECT_EQ(moves_journal().back(), "end");
    g().moveBoxes(*c, 50, 0);  // no move runs: nothing happens
    EXPECT_DOUBLE_EQ(rectOf(b).x, 60);
}

// A drag the release cancels puts the boxes back through the transaction's undo.
TEST_F(MoveBoxes, CancellingCancelsTheTransaction)
{
    tbox* b = boxAt(40, 40);
    select({b});
    g().beginMoveSelectedBoxes(*c);
    g().moveBoxes(*c, 20, 0);
    g().endMoveBoxes(*c, true);
    EXPECT_EQ(moves_journal().back(), "cancel 1");
    EXPECT_FALSE(c->gestureTransactionOpen);
}

// Corners of a cord between two moving boxes move with them; a cord to a fixed box keeps its.
TEST_F(MoveBoxes, CordCornersFollowOnlyBetweenMovingBoxes)
{
    tbox* a = boxAt(40, 40);
    tbox* b = boxAt(40, 140);
    tbox* fixed = boxAt(240, 140);
    t_jpatchline* between = cord(a, 0, b, 0);
    t_jpatchline* toFixed = cord(a, 0, fixed, 0);
    for (t_jpatchline* l : {between, toFixed}) {
        atom mid[2];
        atom_setfloat(mid, 100);
        atom_setfloat(mid + 1, 100);
        object_attr_setvalueof(l, sym("midpoints"), 2, mid);
    }
    pump();
    select({a, b});
    c->mouseDownComponent = viewOf(a);
    g().beginMoveSelectedBoxes(*c);
    g().moveBoxes(*c, 10, 0);
    g().moveBoxes(*c, 30, 0);
    g().endMoveBoxes(*c, false);
    std::vector<std::string> moves;
    for (const std::string& line : moves_journal())
        if (line.rfind("movelines", 0) == 0)
            moves.push_back(line);
    // One cord, first step marked, each step by what the boxes moved.
    EXPECT_EQ(moves, (std::vector<std::string>{"movelines 1 1 10 0", "movelines 0 1 20 0"}));
}

// Also while something else on the desktop fades (a guide of the gesture that just ended fades
// out as the boxes land).
TEST_F(MoveBoxes, BoxesMovedOutOfSightAreScrolledIntoView)
{
    show();
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (bool fading : {true, false}) {
        SCOPED_TRACE(fading ? "while another component fades" : "nothing else animating");
        c->getViewport()->setViewPosition(0, 0);
        tbox* b = boxAt(40, 40);
        select({b});
        juce::Component other;
        other.setBounds(0, 0, 10, 10);
        window->addAndMakeVisible(other);
        if (fading) {
            animator.animateComponent(&other, other.getBounds(), 0.0f, 2000, false, 1.0, 1.0);
            ASSERT_TRUE(animator.isAnimating());
        }
        drag(b, 1500, 1200);
        runAnimation();
        t_rect visible{};
        object_method(view, sym("getvisiblecanvasrect"), &visible);
        const juce::Rectangle<double> shown(visible.x, visible.y, visible.width, visible.height);
        EXPECT_TRUE(shown.intersects(juce::Rectangle<double>(rectOf(b).x, rectOf(b).y, 60, 22)))
            << shown.toString() << ", the box at " << rectOf(b).x << " " << rectOf(b).y;
        animator.cancelAllAnimations(false);
        window->removeChildComponent(&other);
        object_free(b);
        pump();
    }
}

// A box freed while the selection is dragged or sized drops out of the gesture; the rest still
// moves and is recorded.
TEST_F(MoveBoxes, ABoxFreedMidGestureDropsOut)
{
    for (const bool sizing : {false, true}) {
        moves_journal().clear();
        tbox* a = boxAt(40, 40);
        tbox* b = boxAt(140, 40);
        select({a, b});
        c->mouseDownComponent = viewOf(a);
        sizing ? g().beginSizeSelectedBoxes(*c, 3) : g().beginMoveSelectedBoxes(*c);
        sizing ? g().sizeBoxes(*c, 10, 0) : g().moveBoxes(*c, 10, 0);
        object_free(b);
        pump();
        sizing ? g().sizeBoxes(*c, 20, 0) : g().moveBoxes(*c, 20, 0);
        if (sizing) {
            c->sizingBoxesActive = false;
            g().endSizeBoxes(*c);
        } else {
            g().endMoveBoxes(*c, false);
        }
        EXPECT_DOUBLE_EQ(sizing ? rectOf(a).width : rectOf(a).x, sizing ? 80 : 60) << sizing;
        EXPECT_EQ(moves_journal().size(), 3u) << sizing;
        EXPECT_EQ(moves_journal().back(), "end") << sizing;
        c->mouseDownComponent = nullptr;
        object_free(a);
        pump();
    }
}

// An editor closed in the middle of a drag still records the boxes and closes the transaction,
// so the patcher's undo is not left inside an open one.
TEST_F(MoveBoxes, AnEditorFreedMidDragClosesTheTransaction)
{
    tbox* a = boxAt(40, 40);
    select({a});
    c->mouseDownComponent = viewOf(a);
    g().beginMoveSelectedBoxes(*c);
    g().moveBoxes(*c, 10, 0);
    object_free(view);
    view = nullptr;
    c = nullptr;
    EXPECT_EQ(moves_journal(), (std::vector<std::string>{"begin Move box", "record patching_rect 40 40 60 22 0", "end"}));
}

class SizeBoxes : public GestureTest {};

TEST_F(SizeBoxes, FlagsDecideWhichSidesFollowTheHandle)
{
    struct Case {
        const char* what;
        bool growy, growboth;
        long mode;
        double dx, dy;
        t_rect expected;
    };
    const Case cases[] = {
        {"growy keeps its aspect", true, false, 4, 30, 0, {40, 40, 90, 60}},
        {"no flags: corner moves the width only", false, false, 4, 40, 30, {40, 40, 100, 40}},
        {"growboth: both", false, true, 4, 40, 30, {40, 40, 100, 70}},
        {"left edge", false, false, 7, 20, 0, {60, 40, 40, 40}},
    };
    for (const Case& k : cases) {
        tbox* b = boxAt(40, 40, 60, 40);
        b->b.b_growy = k.growy;
        b->b.b_growboth = k.growboth;
        size(b, k.mode, k.dx, k.dy);
        const t_rect r = rectOf(b);
        EXPECT_DOUBLE_EQ(r.x, k.expected.x) << k.what;
        EXPECT_DOUBLE_EQ(r.y, k.expected.y) << k.what;
        EXPECT_DOUBLE_EQ(r.width, k.expected.width) << k.what;
        EXPECT_DOUBLE_EQ(r.height, k.expected.height) << k.what;
        object_free(b);
    }
    EXPECT_EQ(moves_journal().front(), "begin sizebox");
}

// A box that refuses to get narrower keeps the edge opposite the dragged one where it was.
TEST_F(SizeBoxes, AMinimumWidthKeepsTheOppositeEdge)
{
    tbox* b = boxAt(40, 40, 60, 22, "tmin");
    size(b, 7, 50, 0);  // the left edge dragged past the minimum of 40
    EXPECT_DOUBLE_EQ(rectOf(b).x + rectOf(b).width, 100);
    EXPECT_DOUBLE_EQ(rectOf(b).width, 40);
    size(b, 3, -30, 0);
    EXPECT_DOUBLE_EQ(rectOf(b).x, 60);
}

TEST(AspectRatio, KeepsTheStartShapeAndNeverDividesByZero)
{
    struct Case {
        long mode;
        t_rect start;
        double l, t, r, b;
        double el, et, er, eb;
    };
    const Case cases[] = {
        {4, {0, 0, 100, 50}, 0, 0, 200, 60, 0, 0, 200, 100},   // bottom-right, wider: height follows
        {4, {0, 0, 100, 50}, 0, 0, 110, 100, 0, 0, 200, 100},  // taller: width follows
        {3, {0, 0, 100, 50}, 0, 0, 200, 50, 0, -25, 200, 75},  // right edge: height split evenly
        {5, {0, 0, 100, 50}, 0, 0, 100, 100, -50, 0, 150, 100},
        {0, {10, 10, 100, 50}, -90, 0, 110, 60, -90, -40, 110, 60},
        {3, {0, 0, 0, 50}, 0, 0, 30, 50, 0, 0, 30, 50},  // no width to scale from
        {4, {0, 0, 100, 0}, 0, 0, 130, 20, 0, 0, 130, 20},
    };
    for (const Case& k : cases) {
        double l = k.l, t = k.t, r = k.r, b = k.b;
        constrain_aspect_ratio(k.mode, l, t, r, b, k.start);
        EXPECT_DOUBLE_EQ(l, k.el) << "mode " << k.mode;
        EXPECT_DOUBLE_EQ(t, k.et) << "mode " << k.mode;
        EXPECT_DOUBLE_EQ(r, k.er) << "mode " << k.mode;
        EXPECT_DOUBLE_EQ(b, k.eb) << "mode " << k.mode;
    }
}

}  // namespace
}  // namespace kiv::test
