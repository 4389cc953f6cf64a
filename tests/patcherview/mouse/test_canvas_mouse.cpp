// Mouse on the empty canvas: the rubber band, double-click insertion, auto-scrolling and sizing
// of the open rectangle, with real pointer input where the display can send it.
#include <gtest/gtest.h>

#include "mouse_fixture.h"

namespace kiv::test {
namespace {

using kiv::patcherview::PatcherComponent;

class CanvasMouse : public MouseTest {
protected:
    std::vector<double> rectOf(tbox* b)
    {
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(b, sym("patching_rect"), 4, r);
        return {r[0], r[1]};
    }
    t_atom_long boxCount()
    {
        t_atom_long n = 0;
        for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); b; b = jbox_get_nextobject(b))
            ++n;
        return n;
    }
    void dragOnCanvas(juce::Point<double> from, juce::Point<double> to, KeySym held = 0)
    {
        pointerTo(from.x, from.y);
        if (held)
            key(held, true);
        button(true);
        pointerTo((from.x + to.x) / 2, (from.y + to.y) / 2);
        pointerTo(to.x, to.y);
        band = c->dragRect;
        bandFrom = c->mouseDownPosition;
        bandTo = c->lastMousePosition;
        button(false);
        if (held)
            key(held, false);
    }
    juce::Rectangle<int> band;
    juce::Point<int> bandFrom, bandTo;
};

// A plain band selects boxes only, Option adds the cords it crosses, Command opens the scale
// menu after the release; the band spans |dx| + 1 pixels.
TEST_F(CanvasMouse, RubberBandSelectsBoxesAndWithOptionCords)
{
    struct ScaleMenu : kiv::patcherview::MouseGestures {
        int* shown;
        void showScaleMenu(PatcherComponent&) override { ++*shown; }
    };
    int menus = 0;
    auto gestures = std::make_unique<ScaleMenu>();
    gestures->shown = &menus;
    c->setGestures(std::move(gestures));
    tbox* a = mouseBox(40, 40);
    tbox* b = mouseBox(140, 120);
    t_jpatchline* line = cord(a, 0, b, 0);
    pump();
    if (!showOnScreen())
        GTEST_SKIP() << "needs an X display";
    struct Case {
        const char* name;
        KeySym held;
        size_t boxes, lines;
        int menus;
    };
    const Case cases[] = {
        {"plain", 0, 1, 0, 0},
        {"Option", XK_Alt_L, 1, 1, 0},
        {"Command", XK_Control_L, 1, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c->setSelectedBoxes(std::vector<object*>{});
        c->setSelectedLines(std::vector<object*>{});
        menus = 0;
        // Over box a and across the middle of the cord, clear of box b.
        dragOnCanvas({20, 20}, {120, 100}, k.held);
        EXPECT_EQ(selected(), (std::vector<object*>{reinterpret_cast<object*>(a)}));
        EXPECT_EQ(c->getSelectedLines().size(), k.lines);
        if (k.lines) {
            EXPECT_EQ(c->getSelectedLines()[0], reinterpret_cast<object*>(line));
        }
        EXPECT_EQ(menus, k.menus);
        EXPECT_EQ(band.getWidth(), std::abs(bandTo.x - bandFrom.x) + 1);
        EXPECT_EQ(band.getHeight(), std::abs(bandTo.y - bandFrom.y) + 1);
    }
}

// With Shift the band toggles against the selection of the drag's start: boxes in the band
// flip, and leave the band flipped back.
TEST_F(CanvasMouse, ShiftBandTogglesAgainstTheStartSelection)
{
    tbox* a = mouseBox(40, 40);
    tbox* b = mouseBox(140, 40);
    const auto A = reinterpret_cast<object*>(a), B = reinterpret_cast<object*>(b);
    if (!showOnScreen())
        GTEST_SKIP() << "needs an X display";
    c->setSelectedBoxes(std::vector<object*>{A, B});
    pointerTo(20, 20);
    key(XK_Shift_L, true);
    button(true);
    pointerTo(60, 50);
    EXPECT_EQ(selected(), (std::vector<object*>{B}));
    pointerTo(25, 25);
    auto now = selected();
    std::sort(now.begin(), now.end());
    auto both = std::vector<object*>{A, B};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(now, both);
    button(false);
    key(XK_Shift_L, false);
}

// A double-click on empty unlocked canvas inserts an object box at the snapped pointer; any
// modifier, or a first click on a box, inserts nothing. A magnify gesture leaves the zoom.
TEST_F(CanvasMouse, DoubleClickInsertsAnObjectBox)
{
    tbox* a = mouseBox(40, 40);
    p->gridsize = {15, 15};
    object_attr_setlong(view, sym("gridsnap"), 1);
    if (!showOnScreen())
        GTEST_SKIP() << "needs an X display";
    const t_atom_long before = boxCount();
    // The two clicks go to the server at once: the toolkit times a double-click by the server's
    // stamps on the events, whenever it handles them.
    auto doubleClick = [&](juce::Point<double> first, juce::Point<double> second, KeySym held) {
        pointerTo(first.x, first.y);
        if (held)
            key(held, true);
        const int ups = handled.ups;
        const juce::Point<int> to = c->canvasToScreen(second.x, second.y);
        toolkit::test::set_button(display.get(), 1, true);
        toolkit::test::set_button(display.get(), 1, false);
        toolkit::test::warp_pointer(display.get(), to.x, to.y);
        toolkit::test::set_button(display.get(), 1, true);
        toolkit::test::set_button(display.get(), 1, false);
        if (held)
            key(held, false);
        EXPECT_TRUE(toolkit::test::run_until([&] { return handled.ups >= ups + 2; }));
        ASSERT_TRUE(toolkit::test::run_until_no_double_click());
    };
    doubleClick({22, 37}, {22, 37}, XK_Shift_L);
    doubleClick({44, 50}, {36, 50}, 0);  // the first click on box a
    EXPECT_EQ(boxCount(), before);
    doubleClick({22, 37}, {22, 37}, 0);
    ASSERT_EQ(boxCount(), before + 1);
    object* made = nullptr;
    for (object* b = jpatcher_get_firstobject(reinterpret_cast<object*>(p)); b; b = jbox_get_nextobject(b))
        if (object_classname(b) == sym("newobj"))
            made = b;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(rectOf(reinterpret_cast<tbox*>(made)), (std::vector<double>{15, 30}));

    const double zoom = c->getZoomFactor();
    c->mouseMagnify(eventOn(&c->getCanvas(), {50, 50}), 2.0f);
    EXPECT_EQ(c->getZoomFactor(), zoom);
    (void)a;
}

// Each auto-scroll step is a fifth of the overshoot, at most 100 to the right and bottom, with
// no cap to the left and top, and the view never goes below 0.
TEST_F(CanvasMouse, AutoScrollSteps)
{
    const struct {
        int position, visible, step;
    } cases[] = {{600, 500, 20}, {1500, 500, 100}, {-600, 500, -120}, {250, 500, 0}, {504, 500, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(PatcherComponent::autoScrollStep(k.position, k.visible), k.step) << k.position;

    mouseBox(1500, 1500);
    pump();
    c->getViewport()->setViewPosition(50, 0);
    c->mouseIsDown = true;
    c->mouseSourceIndex = 0;
    c->handleDragAutoScroll(eventOn(c->getViewport(), {-600, 100}));
    EXPECT_EQ(viewPosition().x, 0);
    c->handleDragAutoScroll(eventOn(c->getViewport(), {c->getViewport()->getMaximumVisibleWidth() + 100, 100}));
    EXPECT_EQ(viewPosition().x, 20);
    c->mouseIsDown = false;
}

// A wheel turned over the empty canvas scrolls the view; what holds the editor does not hear it
// a second time.
TEST_F(CanvasMouse, WheelOverTheCanvasIsNotPassedOutOfTheView)
{
    struct Holder : juce::Component {
        int wheels = 0;
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheels; }
    };
    mouseBox(40, 1500);
    if (!showOnScreen())
        GTEST_SKIP() << "needs an X display";
    Holder holder;
    holder.setBounds(window->getLocalBounds());
    window->addAndMakeVisible(holder);
    holder.addAndMakeVisible(c);
    ASSERT_TRUE(toolkit::test::settle_window(*window));
    pointerTo(200, 60);
    button(true, 5);
    button(false, 5);
    ASSERT_TRUE(toolkit::test::run_until([&] { return viewPosition().y > 0; }));
    EXPECT_EQ(holder.wheels, 0);
    window->removeChildComponent(&holder);
    window->addAndMakeVisible(c);
}

// Dragging the open rectangle's right edge far left leaves its width at 5.
TEST_F(CanvasMouse, OpenRectWidthHasAFloorOf5)
{
    std::vector<std::string> log;
    struct OpenRect : kiv::patcherview::PatcherComponentListener {
        std::vector<std::string>* log;
        void sizeOpenRectBegin(juce::Component*) override { log->push_back("begin"); }
        void sizeOpenRectEnd(juce::Component*) override { log->push_back("end"); }
    };
    auto listener = std::make_unique<OpenRect>();
    listener->log = &log;
    c->addListener(std::move(listener));
    const double rect[4] = {0, 0, 200, 150};
    object_attr_setdouble_array(p, sym("openrect"), 4, rect);
    if (!showOnScreen())
        GTEST_SKIP() << "needs an X display";
    pointerTo(200, 60);
    button(true);
    pointerTo(100, 60);
    pointerTo(-40, 60);
    button(false);
    double now[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(p, sym("openrect"), 4, now);
    EXPECT_EQ(now[2], 5);
    EXPECT_EQ(now[3], 150);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "end"}));
}

}  // namespace
}  // namespace kiv::test
