// Inlet and outlet assistance: delays, clue hints, modifiers, the clue-window mode and
// presentation, and the bubble shown by real hovering.
#include <gtest/gtest.h>

#include "probe_fixture.h"

namespace kiv::test {
namespace {

using Assist = AssistancePatcherComponentListener;

TEST_F(ProbeTest, AssistanceDelayIsShortOnlyForAnotherPortOfTheSameBoxSoonAfter)
{
    tbox* a = port(20, 20);
    tbox* b = port(200, 20);
    auto& assist = listener<Assist>();
    struct Step {
        tbox* box;
        long part;
        long index;
        int waitBeforeMs;
        int delay;
    };
    const Step steps[] = {
        {a, HitTestOutlet, 0, 0, 750},     // first visit
        {a, HitTestOutlet, 1, 0, 200},     // same box, soon after
        {b, HitTestOutlet, 0, 0, 750},     // another box
        {b, HitTestOutlet, 1, 1100, 750},  // outlets: the window is 1000 ms
        {b, HitTestInlet, 0, 1100, 200},   // inlets: the window is 2000 ms
    };
    for (const Step& s : steps) {
        away();
        if (s.waitBeforeMs)
            runFor(s.waitBeforeMs);
        near(s.part, viewOf(s.box), s.index);
        EXPECT_EQ(assist.lastDelay(), s.delay) << "port " << s.index << " of box at " << s.box->b.b_patching_rect.x;
        EXPECT_TRUE(assist.isTimerRunning());
    }
    away();
}

TEST_F(ProbeTest, ConnectHintsFollowConnectingAndTheButton)
{
    tbox* a = port(20, 20);
    near(HitTestOutlet, viewOf(a), 0);
    EXPECT_EQ(jclue_current().headline, "connect");
    EXPECT_EQ(jclue_current().text, "Click and drag to connect from the outlet");
    away();
    EXPECT_EQ(jclue_current().text, "") << "leaving clears the clue window";

    c->notifyListeners(&PatcherComponentListener::mouseConnectBegin);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier);
    near(HitTestInlet, viewOf(a), 1);
    EXPECT_EQ(jclue_current().text, "Release mouse button to connect to highlighted inlet");
    away();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    near(HitTestInlet, viewOf(a), 1);
    EXPECT_EQ(jclue_current().text, "Click to connect to highlighted inlet");
    away();
    c->notifyListeners(&PatcherComponentListener::mouseConnectEnd);
    near(HitTestInlet, viewOf(a), 1);
    EXPECT_EQ(jclue_current().text, "Drag to connect from this inlet");
    away();
}

TEST_F(ProbeTest, CommandSuppressesHighlightHintAndBubbleButLeavingStillClears)
{
    tbox* a = port(20, 20);
    auto* view = viewOf(a);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    near(HitTestOutlet, view, 1);
    EXPECT_EQ(view->hilitedOutlet, -1);
    EXPECT_EQ(jclue_current().text, "");
    EXPECT_FALSE(listener<Assist>().isTimerRunning());
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    away();
    near(HitTestOutlet, view, 1);
    EXPECT_EQ(view->hilitedOutlet, 1);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::commandModifier);
    away();
    EXPECT_EQ(view->hilitedOutlet, -1) << "the highlight goes whatever modifiers are held";
    EXPECT_EQ(jclue_current().text, "");
}

TEST_F(ProbeTest, AssistanceTextGoesToTheClueWindowWhenBubblesAreOff)
{
    show();
    tbox* a = port(20, 20);
    preferences()["assistance"] = 0;
    auto& assist = listener<Assist>();
    near(HitTestInlet, viewOf(a), 1);
    assist.timerCallback();
    ASSERT_NE(assist.getAssistanceComponent(), nullptr);
    auto* bubble = assist.getAssistanceComponent()->getBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_FALSE(bubble->drawSelf);
    EXPECT_EQ(jclue_current().headline, "tport");
    EXPECT_EQ(jclue_current().text, "tport: takes 1") << "the description (here the class name) comes first";
    EXPECT_EQ(bubble->highlight, juce::Colours::blue.withAlpha(0.3f)) << "inlet 1 is cold";
    away();
    EXPECT_EQ(assist.getAssistanceComponent(), nullptr);
    EXPECT_EQ(jclue_current().text, "");
}

TEST_F(ProbeTest, PresentationMakesNoBubbleButKeepsHintAndHighlight)
{
    show();
    tbox* a = port(20, 20);
    object_attr_setlong(a, sym("presentation"), 1);
    object_attr_setlong(view, sym("presentation"), 1);
    pump();
    preferences()["assistance"] = 1;
    auto* boxView = viewOf(a);
    ASSERT_NE(boxView, nullptr);
    auto& assist = listener<Assist>();
    near(HitTestOutlet, boxView, 0);
    EXPECT_EQ(jclue_current().text, "Click and drag to connect from the outlet");
    EXPECT_EQ(boxView->hilitedOutlet, 0);
    assist.timerCallback();
    EXPECT_EQ(assist.getAssistanceComponent(), nullptr);
    away();
}

// While a cord is being connected, the bubble at an inlet of the box at x 200 keeps off the
// left for a cord from well left of it, goes on the left for one reaching past its left edge,
// and is free otherwise.
TEST_F(ProbeTest, APendingCordChoosesTheBubblesSide)
{
    show();
    preferences()["assistance"] = 1;
    tbox* target = port(200, 200);
    struct Case {
        double fromX;        // the box whose outlet 0 starts the cord; 200: the target itself
        double endX, endY;  // the cord's free end
        int side;
    } cases[] = {{20, 210, 190, 1},  {190, 260, 190, -1}, {185, 195, 150, 0},
                 // the cord's left edge exactly 20 units left of the box, and just past that
                 {190, 180, 150, 0}, {190, 179, 150, 1},
                 // a cord from the box's own outlet towards its own inlet
                 {200, 205, 150, -1}};
    auto& assist = listener<Assist>();
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.fromX << " to " << k.endX);
        tbox* from = k.fromX == 200 ? target : port(k.fromX, 20);
        c->gestures().startConnecting(*c, reinterpret_cast<object*>(from), 0, true);
        c->gestures().updatePendingLinesEndpoint(*c, c->getZoomController()->canvasToPixel(k.endX, k.endY));
        ASSERT_TRUE(c->gestures().hasPendingLines(*c));
        near(HitTestInlet, viewOf(target), 0);
        assist.timerCallback();
        ASSERT_NE(assist.getAssistanceComponent(), nullptr);
        ASSERT_NE(assist.getAssistanceComponent()->getBubble(), nullptr);
        EXPECT_EQ(assist.getAssistanceComponent()->getBubble()->side, k.side);
        away();
        c->gestures().abandonPendingLine(*c, true);
        pump();
    }
    near(HitTestInlet, viewOf(target), 0);
    assist.timerCallback();
    ASSERT_NE(assist.getAssistanceComponent(), nullptr);
    EXPECT_EQ(assist.getAssistanceComponent()->getBubble()->side, 0) << "no cord being connected";
    away();
}

// Through the display: the pointer rests on an outlet of a box in an unlocked window.
TEST_F(ProbeTest, HoveringAnOutletShowsItsAssistanceBubble)
{
    tbox* a = port(40, 40);
    preferences()["assistance"] = 1;
    if (!showOnScreen())
        GTEST_SKIP() << "no display";
    pointerTo(10, 200);
    t_rect io{};
    jbox_ioplacement(&a->b, nullptr, 1, &io, nullptr, 1);
    pointerTo(40 + io.x + io.width / 2, 40 + io.y + io.height / 2);
    EXPECT_EQ(c->nearPart, HitTestOutlet);
    EXPECT_EQ(jclue_current().text, "Click and drag to connect from the outlet");
    auto& assist = listener<Assist>();
    // The bubble waits 750 ms; a loaded machine may take longer to run the timer.
    toolkit::test::run_until([&] { return assist.getAssistanceComponent() != nullptr; }, std::chrono::seconds(10));
    ASSERT_NE(assist.getAssistanceComponent(), nullptr);
    // Shown under the pointer, the bubble leaves the pointer in the view: it stays once the
    // toolkit has handled what the server sent when it mapped the bubble.
    auto* shown = assist.getAssistanceComponent()->getBubble();
    ASSERT_TRUE(shown && shown->getPeer());
    ASSERT_TRUE(toolkit::test::run_until_viewable(
        display.get(), static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(shown->getPeer()->getNativeHandle()))));
    ASSERT_TRUE(toolkit::test::settle_window(*window));
    ASSERT_NE(assist.getAssistanceComponent(), nullptr);
    EXPECT_EQ(c->nearPart, HitTestOutlet);
    auto* bubble = assist.getAssistanceComponent()->getBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_TRUE(bubble->isOnDesktop());
    EXPECT_EQ(bubble->getText(), "tport: sends 1");
    pointerTo(10, 200);
    EXPECT_EQ(assist.getAssistanceComponent(), nullptr);
}

}  // namespace
}  // namespace kiv::test
