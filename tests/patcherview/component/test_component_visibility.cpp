/*
 * Tests what the component does when its visibility or mode changes: how long fades last, when
 * bounds are animated, how a sizing under way is ended and when the canvas is refitted. The sizing
 * test writes the mode fields directly on the view and then calls the update by hand. A refit is
 * only flagged by that update and runs later, which is why the last test pumps before it checks
 * the size.
 */
#include "component/zoom_controller.h"
#include "component_fixture.h"

namespace kiv::test {
namespace {

using namespace kiv::patcherview;
using Visibility = ComponentTest;

TEST_F(Visibility, TheFadeTimeFollowsAnimateShiftAndTheBoxAnimateTime)
{
    ASSERT_EQ(object_attr_setlong(p, sym("boxanimatetime"), 150), 0);
    struct Case {
        bool showing, animate, shift;
        int fade;
    };
    // A component that isn't showing gets 0. A showing one gets 200 without animation, whatever
    // Shift does; with animation it gets the box animate time of 150, which Shift lengthens to
    // 1050.
    const Case cases[] = {
        {false, true, true, 0},    {false, true, false, 0}, {false, false, false, 0}, {true, false, false, 200},
        {true, false, true, 200}, {true, true, false, 150}, {true, true, true, 1050},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.showing << k.animate << k.shift);
        // The window stays open once shown, so the cases that need it hidden have to come first in
        // the table.
        if (k.showing && !window)
            show();
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(k.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_EQ(c->fadeTime(k.animate), k.fade);
    }
    // The modifiers are global in JUCE, and a Shift left down would reach later tests.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}

// A component placed at a canvas rectangle.
class Placed : public ZoomableComponent {
public:
    Placed(ZoomController* z, juce::Rectangle<double> r) : ZoomableComponent(z), rect(r) {}
    void getBoundsCanvasRelative(double& x, double& y, double& w, double& h) override
    {
        x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    }
    juce::Rectangle<double> rect;
};

TEST_F(Visibility, OnlyAShowingComponentAnimatesItsBounds)
{
    ZoomController* z = c->getZoomController();
    Placed placed(z, {10, 20, 30, 40});
    c->getBoxesLayer().addAndMakeVisible(placed);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // With a time above 0, the passes below differ only in whether the component is showing.
    z->animationTime = 500;
    for (bool showing : {false, true}) {
        SCOPED_TRACE(showing);
        if (showing)
            show();
        placed.setBounds(0, 0, 1, 1);
        placed.updateComponentBounds();
        EXPECT_EQ(animator.isAnimating(&placed), showing);
        if (!showing) {
            EXPECT_EQ(placed.getBounds(), juce::Rectangle<int>(10, 20, 30, 40));
        }
    }
    // Time 0 must end the 500 ms animation still running from the last pass and place the
    // component at once.
    z->animationTime = 0;
    placed.updateComponentBounds();
    EXPECT_FALSE(animator.isAnimating(&placed));
    EXPECT_EQ(placed.getBounds(), juce::Rectangle<int>(10, 20, 30, 40));
    EXPECT_EQ(placed.getProperties()[ZoomableComponent::PROP_ZOOMABLECOMPONENT], juce::var(true));
}

TEST_F(Visibility, LockingOrPresentingMidSizingEndsItAndShowsTheHandles)
{
    std::vector<std::string> log;
    c->addListener(std::make_unique<RecordingListener>("rec", log));
    for (const char* mode : {"locked", "presentation"}) {
        SCOPED_TRACE(mode);
        view->locked = view->presentation = 0;
        c->updateVisibilityOfContent(false);
        // Cleared after the update back to unlocked, so that what is logged from here on belongs
        // to this mode.
        log.clear();
        juce::Component handle;
        // Unlike addAndMakeVisible, this leaves the handle hidden, so the update has something to
        // show again.
        c->getHideWhenDraggingLayer()->addChildComponent(handle);
        c->sizingBoxesActive = true;
        c->sizingMode = 3;
        c->updateVisibilityOfContent(false);
        EXPECT_TRUE(log.empty()) << "unlocked: the sizing goes on";
        EXPECT_FALSE(handle.isVisible());

        (std::string(mode) == "locked" ? view->locked : view->presentation) = 1;
        c->updateVisibilityOfContent(true);
        EXPECT_EQ(log, std::vector<std::string>{"rec sizeBoxEnd"});
        EXPECT_FALSE(c->sizingBoxesActive);
        EXPECT_EQ(c->sizingMode, 9);
        EXPECT_TRUE(handle.isVisible());
        c->getHideWhenDraggingLayer()->removeChildComponent(&handle);
    }
}

TEST_F(Visibility, TheUpdateAsksForARefitOfTheCanvas)
{
    boxAt(900, 10);
    c->doUpdateBounds(true);
    // The box is 60 wide and ends at 960, so 560 is the farthest right a view of 400 can go.
    c->getViewport()->setViewPosition(560, 0);
    // Deleting the far box keeps the canvas under the area looked at...
    object_free(jpatcher_get_firstobject(reinterpret_cast<object*>(p)));
    c->doUpdateBounds(true);
    EXPECT_GE(canvasSize().getWidth(), 560 + c->getViewport()->getMaximumVisibleWidth());
    // ...until the next refit, which the visibility update asks for.
    c->updateVisibilityOfContent(false);
    EXPECT_TRUE(c->boundsNeedRefit);
    pump();
    EXPECT_FALSE(c->boundsNeedRefit);
    EXPECT_EQ(canvasSize().getWidth(), 400);
    EXPECT_EQ(c->getViewport()->getMaximumVisibleWidth(), 400) << "no scroll bar is left";
    EXPECT_EQ(viewPosition().x, 0);
}

}  // namespace
}  // namespace kiv::test
