// Snapping moved and sized boxes: edges within the tolerance, the neighbour margin, cord
// straightening, the guides of keyboard nudges, the readouts and the sizing handles.
#include "gesture_fixture.h"
#include "gestures/nudge_guides.h"
#include "gestures/size_handle.h"
#include "gestures/snap_guides.h"
#include "gestures/snap_readout.h"
#include "kiv/fades.h"
#include "kiv/jcordgeometry.h"

namespace kiv::test {
namespace {

using kiv::patcherview::AlignmentGuideComponent;
using kiv::patcherview::BoxSizingComponent;

class Snapping : public GestureTest {
protected:
    void SetUp() override
    {
        GestureTest::SetUp();
        show();
        snapping(true);
        margin = PatcherComponent::s_boxsnapmargin;
    }
    void TearDown() override
    {
        PatcherComponent::s_boxsnapmargin = margin;
        GestureTest::TearDown();
    }
    int margin = 2;
};

// A left edge within 3 units of another box's left edge snaps onto it with a vertical guide
// over both boxes; 4 units away it stays.
TEST_F(Snapping, LeftEdgesSnapWithinThreeUnits)
{
    struct Case {
        double dx;
        double x;
        bool guide;
    };
    for (const Case& k : {Case{97, 200, true}, Case{96, 196, false}, Case{103, 200, true}}) {
        tbox* other = boxAt(200, 40, 80, 22);
        tbox* b = boxAt(103, 150, 40, 22);
        select({b});
        c->mouseDownComponent = viewOf(b);
        g().beginMoveSelectedBoxes(*c);
        g().moveBoxes(*c, k.dx - 3, 0);
        EXPECT_DOUBLE_EQ(rectOf(b).x, k.x) << k.dx;
        AlignmentGuideComponent* guide = sizing().verticalGuide();
        EXPECT_EQ(guide != nullptr, k.guide) << k.dx;
        if (guide && k.guide) {
            EXPECT_EQ(guide->getLine(), juce::Line<double>(200, 40, 200, 172));
            EXPECT_EQ(guide->getParentComponent(), c->getToolsLayer());
        }
        g().endMoveBoxes(*c, false);
        EXPECT_EQ(sizing().verticalGuide(), nullptr);  // a mouse gesture's guides go at its end
        object_free(b);
        object_free(other);
    }
}

TEST_F(Snapping, ANearNeighbourIsKeptAtTheMargin)
{
    PatcherComponent::s_boxsnapmargin = 2;
    tbox* neighbour = boxAt(40, 40, 60, 22);  // right edge at 100
    tbox* b = boxAt(150, 45, 40, 18);
    select({b});
    c->mouseDownComponent = viewOf(b);
    g().beginMoveSelectedBoxes(*c);
    g().moveBoxes(*c, -49, 0);  // left edge at 101
    EXPECT_DOUBLE_EQ(rectOf(b).x - (rectOf(neighbour).x + rectOf(neighbour).width), 2.0);
    g().endMoveBoxes(*c, false);
}

TEST_F(Snapping, TheGridDoesNotUndoAnEdgeSnap)
{
    const double grid[2] = {15, 15};
    object_attr_setdouble_array(p, sym("gridsize"), 2, grid);
    snapping(true, true);
    tbox* other = boxAt(200, 40, 80, 22);
    tbox* b = boxAt(100, 152, 40, 22);
    select({b});
    c->mouseDownComponent = viewOf(b);
    g().beginMoveSelectedBoxes(*c);
    g().moveBoxes(*c, 98, 0);
    EXPECT_DOUBLE_EQ(rectOf(b).x, 200);  // the box's edge, not the grid
    EXPECT_DOUBLE_EQ(std::fmod(rectOf(b).y, 15.0), 0.0);
    g().endMoveBoxes(*c, false);
    (void)other;
}

// Sizing a box whose inlet 2 of 4 sits 2 units left of the outlet feeding it: the right edge
// moves by 3 so that the cord runs straight; the left edge with inlet 1 likewise.
TEST_F(Snapping, StraighteningACordWidensTheBox)
{
    struct Case {
        long mode;
        long inlet;
        double dx, dw;
    };
    for (const Case& k : {Case{3, 2, 0, 3}, Case{7, 1, 3, -3}}) {
        tbox* source = boxAt(100, 40, 60, 22);
        Spec s;
        s.x = 100, s.y = 150, s.w = 100, s.h = 22, s.proxies = 3;
        tbox* target = box(s);
        pump();
        t_jpatchline* l = cord(source, 0, target, k.inlet);
        double sx = 0, sy = 0, ex = 0, ey = 0;
        jpatchline_getstartpoint(l, &sx, &sy);
        jpatchline_getendpoint(l, &ex, &ey);
        t_rect r = rectOf(source);
        r.x += ex + 2 - sx;
        jbox_set_rect_for_sym(reinterpret_cast<object*>(source), sym("patching_rect"), &r);
        pump();
        const t_rect before = rectOf(target);
        size(target, k.mode, 0, 0);
        EXPECT_DOUBLE_EQ(rectOf(target).x - before.x, k.dx) << "mode " << k.mode;
        EXPECT_DOUBLE_EQ(rectOf(target).width - before.width, k.dw) << "mode " << k.mode;
        object_free(target);
        object_free(source);
    }
}

// A nudge never moves the box, shows a guide only for an exact alignment, and the guide goes
// 950 ms after the nudge, fading.
TEST_F(Snapping, NudgesShowExactAlignmentsForAWhile)
{
    tbox* other = boxAt(200, 40, 80, 22);
    tbox* b = boxAt(201, 150, 40, 22);
    select({b});
    kiv::patcherview::show_nudge_guides(*c);
    EXPECT_EQ(sizing().verticalGuide(), nullptr);
    EXPECT_DOUBLE_EQ(rectOf(b).x, 201);
    t_rect r = rectOf(b);
    r.x = 200;
    jbox_set_rect_for_sym(reinterpret_cast<object*>(b), sym("patching_rect"), &r);
    kiv::patcherview::show_nudge_guides(*c);
    ASSERT_NE(sizing().verticalGuide(), nullptr);
    EXPECT_TRUE(sizing().isTimerRunning());
    EXPECT_EQ(sizing().getTimerInterval(), 950);
    // The guide stays while the timer runs (the toolkit's timers may fire somewhat early, so the
    // time is not measured); the timer takes it away, and the fading copy animates from then on.
    bool fading = false;
    const auto until = juce::Time::getMillisecondCounter() + 10000;
    while (sizing().verticalGuide() && juce::Time::getMillisecondCounter() < until) {
        ASSERT_TRUE(sizing().isTimerRunning());
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        fading = juce::Desktop::getInstance().getAnimator().isAnimating();
    }
    EXPECT_EQ(sizing().verticalGuide(), nullptr);
    EXPECT_FALSE(sizing().isTimerRunning());
    // Without a display a fade takes its end state at once.
    EXPECT_EQ(fading, kiv::toolkit::can_animate());
    (void)other;
}

TEST_F(Snapping, ReadoutsReportTheChange)
{
    tbox* b = boxAt(40, 40, 60, 22);
    select({b});
    c->mouseDownComponent = viewOf(b);
    g().beginMoveSelectedBoxes(*c);
    g().moveBoxes(*c, 25, 12);
    EXPECT_EQ(sizing().readoutTitle(), "Move Object");
    // The first line is the box's description: its class name here.
    EXPECT_EQ(sizing().readoutText(), juce::String::fromUTF8("tbox\nΔx: 25 Δy: 12, x: 65 y: 52"));
    g().endMoveBoxes(*c, false);

    using kiv::patcherview::open_rect_readout;
    using kiv::patcherview::size_readout;
    EXPECT_EQ(size_readout(2, false, "", 5, 6, 0, 0).text, juce::String::fromUTF8("Δw: 5 Δh: 6"));
    EXPECT_EQ(size_readout(2, false, "", 5, 6, 0, 0).title, "Size Objects");
    EXPECT_EQ(size_readout(1, true, "d", 5, 6, 70, 30).text, juce::String::fromUTF8("d\nΔw: 5 Δh: 6, w: 70 h: 30"));
    EXPECT_EQ(size_readout(1, false, "d", 5, 6, 70, 30).text, juce::String::fromUTF8("d\nΔw: 5, w: 70 h: 30"));
    EXPECT_EQ(open_rect_readout(true, false, true, 5, 0, 70, 30).text, juce::String::fromUTF8("Δw: 5, w: 70"));
    EXPECT_EQ(open_rect_readout(false, true, false, 0, 4, 70, 30).title, "Initial Window Size");
}

TEST_F(Snapping, TheLayoutBubbleIsAWindowThatIgnoresInput)
{
    kiv::patcherview::neighbours().preference_long = [](const char* name) {
        return t_atom_long(std::string(name) == "layoutbubbles" ? 1 : 0);
    };
    tbox* b = boxAt(40, 40, 60, 22);
    select({b});
    c->mouseDownComponent = viewOf(b);
    g().beginMoveSelectedBoxes(*c);
    g().moveBoxes(*c, 5, 0);
    juce::Component* bubble = sizing().getBubble();
    ASSERT_NE(bubble, nullptr);
    if (!kiv::toolkit::can_animate()) {
        // Without a display the bubble has no screen to be placed on; the move goes on.
        g().endMoveBoxes(*c, false);
        EXPECT_EQ(sizing().getBubble(), nullptr);
        kiv::patcherview::neighbours().preference_long = nullptr;
        return;
    }
    ASSERT_NE(bubble->getPeer(), nullptr);
    // The toolkit adds its own flag for a window that is not opaque.
    EXPECT_EQ(bubble->getPeer()->getStyleFlags() & 0xffff, 1030);
    g().endMoveBoxes(*c, false);
    EXPECT_EQ(sizing().getBubble(), nullptr);
    kiv::patcherview::neighbours().preference_long = nullptr;
}

class SizingHandles : public GestureTest {
protected:
    std::vector<BoxSizingComponent*> handles()
    {
        std::vector<BoxSizingComponent*> out;
        for (auto* child : c->getHideWhenDraggingLayer()->getChildren())
            if (auto* h = dynamic_cast<BoxSizingComponent*>(child))
                out.push_back(h);
        return out;
    }
    BoxSizingComponent* handleAt(int placement)
    {
        for (auto* h : handles())
            if (h->getPlacement() == placement)
                return h;
        return nullptr;
    }
};

TEST_F(SizingHandles, SizeAndPlaceFollowZoomAndBorder)
{
    tbox* b = boxAt(40, 40, 60, 22);
    select({b});
    ASSERT_EQ(handles().size(), 4u);
    double x = 0, y = 0, w = 0, h = 0;
    handleAt(0)->getBoundsCanvasRelative(x, y, w, h);
    // The square is centred half the border inside the corner.
    t_jboxdrawparams params{};
    jbox_getdrawparams(reinterpret_cast<t_jbox*>(b), reinterpret_cast<object*>(view), &params);
    EXPECT_DOUBLE_EQ(x + w / 2, 40 + params.d_borderthickness / 2);
    EXPECT_DOUBLE_EQ(w, 8);
    EXPECT_DOUBLE_EQ(BoxSizingComponent::squareSide(1.0), 7);
    // At zoom 0.2 a handle stays 2 pixels wide: 10 units, its square 9.
    object_attr_setfloat(view, sym("zoomfactor"), 0.2);
    pump();
    handleAt(0)->getBoundsCanvasRelative(x, y, w, h);
    EXPECT_NEAR(w, 10, 1e-9);
    EXPECT_NEAR(BoxSizingComponent::squareSide(0.2), 9, 1e-9);
    select({});
    EXPECT_TRUE(handles().empty());
}

TEST_F(SizingHandles, ABorderOfTwoCentresCornerHandlesOneUnitInside)
{
    p->borderthickness = 2;
    tbox* b = boxAt(40, 40, 60, 22);
    b->b.b_outline = 1;
    select({b});
    struct Case {
        int placement;
        double cx, cy;
    };
    for (const Case& k : {Case{0, 41, 41}, Case{2, 99, 41}, Case{4, 99, 61}, Case{6, 41, 61}}) {
        double x = 0, y = 0, w = 0, h = 0;
        BoxSizingComponent::getBoundsCanvasRelativeForBox(viewOf(b), k.placement, x, y, w, h);
        EXPECT_DOUBLE_EQ(x + w / 2, k.cx) << k.placement;
        EXPECT_DOUBLE_EQ(y + h / 2, k.cy) << k.placement;
    }
}

TEST_F(SizingHandles, HandlesFollowTheirBox)
{
    tbox* b = boxAt(40, 40, 60, 22);
    select({b});
    BoxSizingComponent* corner = handleAt(4);
    ASSERT_NE(corner, nullptr);
    const auto before = corner->getBounds();
    t_rect r = rectOf(b);
    r.x += 30;
    r.y += 10;
    jbox_set_rect_for_sym(reinterpret_cast<object*>(b), sym("patching_rect"), &r);
    pump();
    EXPECT_EQ(corner->getBounds(), before.translated(30, 10));
}

}  // namespace
}  // namespace kiv::test
