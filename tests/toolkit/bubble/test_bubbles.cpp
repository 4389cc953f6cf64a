// Bubbles: placement beside a rectangle and near a point on an injected display area, one line or
// balanced lines of text, and, in real windows, when a bubble pointed at a component shows,
// follows and goes.
#include <gtest/gtest.h>

#include "dataview/dataview_fixture.h"
#include "kiv/bubble.h"
#include "support/gui_window.h"

namespace kiv::test {
namespace {

using kiv::toolkit::MyBubbleComponent;
using kiv::toolkit::MyBubbleMessageComponent;
namespace tt = kiv::toolkit::test;

// Content 100 by 20: with the paddings the bubble is 116 by 36.
class BoxBubble : public MyBubbleComponent {
public:
    void getContentSize(int& w, int& h) override
    {
        w = 100;
        h = 20;
    }
    void paintContent(juce::Graphics&, int, int) override {}
};

// A text bubble whose texts measure what the case says.
class MeasuredBubble : public MyBubbleMessageComponent {
public:
    int width = 0;

protected:
    int measureText(const juce::String&) const override { return width; }
};

class Bubbles : public DataView {
protected:
    void SetUp() override
    {
        DataView::SetUp();
        kiv::toolkit::set_bubble_display_area([](juce::Point<int>) { return juce::Rectangle<int>(0, 0, 1000, 600); });
    }
    void TearDown() override
    {
        kiv::toolkit::set_bubble_display_area({});
        DataView::TearDown();
    }
};

TEST_F(Bubbles, BesideARectangleTheBubbleTakesTheSideWithTheMostRoom)
{
    const struct {
        const char* where;
        juce::Rectangle<int> target;
        juce::Point<int> tip;
        juce::Point<int> body;
    } cases[] = {
        {"near the right edge: on the left", {900, 280, 90, 40}, {890, 300}, {768, 282}},
        {"near the left edge: on the right", {10, 280, 90, 40}, {110, 300}, {116, 282}},
        {"wide at the top: below", {100, 10, 800, 40}, {500, 60}, {442, 66}},
        {"wide at the bottom: above", {100, 550, 800, 40}, {500, 540}, {442, 498}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        BoxBubble b;
        b.setShowArrow(true);
        b.setPosition(c.target);
        EXPECT_EQ(b.getTipPosition(), c.tip);
        EXPECT_EQ(b.getBodyScreenBounds(), juce::Rectangle<int>(c.body.x, c.body.y, 116, 36));
        // The component holds the outline, tip included, with the margin around it.
        const juce::Rectangle<int> bounds = b.getBounds();
        EXPECT_TRUE(bounds.contains(b.getBodyScreenBounds()));
        EXPECT_TRUE(bounds.reduced(2).contains(c.tip));
    }
}

TEST_F(Bubbles, NearAPointTheBubbleKeepsOnTheDisplay)
{
    const struct {
        const char* where;
        bool aboveOrBelow;
        int side;
        juce::Point<int> point;
        juce::Rectangle<int> target;
        juce::Point<int> body;
        juce::Point<int> tip;
    } cases[] = {
        {"above-or-below, room below", true, 0, {110, 120}, {100, 100, 20, 20}, {52, 128}, {110, 120}},
        {"above-or-below, at the bottom", true, 0, {110, 590}, {100, 570, 20, 20}, {52, 526}, {110, 570}},
        {"upper half: above, right of it", false, 0, {200, 205}, {100, 200, 200, 40}, {215, 156}, {205, 200}},
        {"lower half: below", false, 0, {200, 230}, {100, 200, 200, 40}, {215, 248}, {205, 235}},
        {"left of centre with room: left", false, 0, {150, 230}, {100, 200, 200, 40}, {19, 248}, {145, 235}},
        {"left preferred right: right", false, 1, {150, 230}, {100, 200, 200, 40}, {165, 248}, {155, 235}},
        {"past the right edge: left", false, 0, {950, 230}, {900, 200, 90, 40}, {819, 248}, {945, 235}},
        {"prefers left", false, -1, {400, 230}, {100, 200, 200, 40}, {269, 248}, {395, 235}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        BoxBubble b;
        b.placeAboveOrBelow = c.aboveOrBelow;
        b.sidePreference = c.side;
        b.setPosition(c.point.x, c.point.y, c.target);
        EXPECT_EQ(b.getBodyScreenBounds().getPosition(), c.body);
        EXPECT_EQ(b.getTipPosition(), c.tip);
    }
}

TEST_F(Bubbles, ATextUpTo250PixelsStaysOnOneLineAndAWiderOneWrapsAt250)
{
    const struct {
        int width;
        bool wraps;
    } cases[] = {{10, false}, {250, false}, {251, true}, {900, true}};
    const juce::String text = "A hint long enough to need more than one line when it has to, with\nits line feed";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        MeasuredBubble b;
        b.width = c.width;
        b.updateTextLayout(text);
        EXPECT_EQ(b.isMultiLine(), c.wraps);
        EXPECT_FALSE(b.getText().containsChar('\n'));
        int w = 0, h = 0;
        b.getContentSize(w, h);
        if (c.wraps) {
            EXPECT_LE(b.getLayout().getWidth(), 250.0f);
            EXPECT_GT(b.getLayout().getNumLines(), 1);
            EXPECT_LE(w, 258);
        } else {
            EXPECT_EQ(w, c.width + 8);
        }
    }
}

// Bubbles pointed at a component of a real window on the display.
class ShownBubbles : public Bubbles {
protected:
    void SetUp() override
    {
        Bubbles::SetUp();
        // The display's own area: the bubbles of these cases go on the desktop.
        kiv::toolkit::set_bubble_display_area({});
        ASSERT_NE(display, nullptr);
        window = std::make_unique<tt::TestWindow>(juce::Rectangle<int>{200, 200, 300, 200});
        target.setBounds(50, 50, 100, 40);
        window->addAndMakeVisible(target);
        ASSERT_TRUE(tt::run_until_viewable(display.get(), window->xwindow()));
    }
    void TearDown() override
    {
        if (bubble)
            delete bubble.getComponent();
        cover.reset();
        if (window)
            window->removeChildComponent(&target);
        window.reset();
        Bubbles::TearDown();
    }
    bool activate() { return tt::focus_window(display.get(), *window); }
    // A new bubble with the text, pointed at the target; true when it shows.
    bool point(int lifetime = 0)
    {
        if (bubble)
            delete bubble.getComponent();
        auto* b = new MyBubbleMessageComponent();
        bubble = b;
        b->setLifetime(lifetime);
        b->showAt(&target, "hint");
        return b->isVisible();
    }

    tt::TestDisplay display = tt::open_test_display();
    std::unique_ptr<tt::TestWindow> window;
    std::unique_ptr<tt::TestWindow> cover;
    juce::Component target;
    juce::Component::SafePointer<MyBubbleMessageComponent> bubble;
};

TEST_F(ShownBubbles, NothingShowsWhileTheProgramIsInTheBackground)
{
    // The focus on the root window: none of the program's windows is active.
    XSetInputFocus(display.get(), PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display.get(), False);
    ASSERT_TRUE(tt::run_until([] { return !juce::Process::isForegroundProcess(); }));
    EXPECT_FALSE(point());
    ASSERT_TRUE(activate());
    EXPECT_TRUE(point());
}

TEST_F(ShownBubbles, ACoveredCornerKeepsTheBubbleHiddenAndPointingAgainDoesNothing)
{
    ASSERT_TRUE(activate());
    const juce::Rectangle<int> t = target.getScreenBounds();
    cover = std::make_unique<tt::TestWindow>(juce::Rectangle<int>{t.getRight() - 10, t.getBottom() - 10, 50, 50});
    ASSERT_TRUE(tt::run_until_viewable(display.get(), cover->xwindow()));
    EXPECT_FALSE(point());
    EXPECT_FALSE(bubble->showContentAt(&target));
    EXPECT_FALSE(bubble->isVisible());
    cover.reset();
    ASSERT_TRUE(activate());
    EXPECT_TRUE(point());
}

TEST_F(ShownBubbles, AHiddenTargetDeletesItsBubble)
{
    ASSERT_TRUE(activate());
    ASSERT_TRUE(point());
    // Moving the target moves the bubble with it.
    const juce::Point<int> tipBefore = bubble->getTipPosition();
    target.setTopLeftPosition(60, 50);
    EXPECT_EQ(bubble->getTipPosition().x, tipBefore.x + 10);
    target.setVisible(false);
    EXPECT_EQ(bubble.getComponent(), nullptr);

    // A target whose window goes while it lives on (the window did not own it) shows no longer.
    target.setVisible(true);
    ASSERT_TRUE(point());
    window.reset();
    EXPECT_EQ(bubble.getComponent(), nullptr);
}

TEST_F(ShownBubbles, HoveringKeepsABubbleWithALifetimeAndLeavingStartsItAgain)
{
    ASSERT_TRUE(activate());
    ASSERT_TRUE(point(1500));
    EXPECT_TRUE(bubble->isLifetimeRunning());
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             bubble, bubble, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false);
    bubble->mouseEnter(e);
    EXPECT_FALSE(bubble->isLifetimeRunning());
    bubble->mouseExit(e);
    EXPECT_TRUE(bubble->isLifetimeRunning());
    // A short lifetime ends with the bubble deleting itself.
    delete bubble.getComponent();
    ASSERT_TRUE(point(30));
    EXPECT_TRUE(tt::run_until([this] { return bubble == nullptr; }));
}

}  // namespace
}  // namespace kiv::test
