/*
 * Tests how the viewport scrolls: by timed steps or at once, clamped to the canvas or free of it,
 * just far enough to show a rectangle, and by arrow key. The tests scroll through the component,
 * then read the target from the viewport's reference position and the place reached from the view
 * position. The clock and the preference hook are shared, so the tests that replace them also
 * reset them.
 */
#include "component_fixture.h"
#include "kiv/patcherview_neighbours.h"

namespace kiv::test {
namespace {

using Scroll = ComponentTest;

// A canvas well larger than the view.
class LargeCanvas : public Scroll {
protected:
    void SetUp() override
    {
        Scroll::SetUp();
        boxAt(2000, 1500);
        c->doUpdateBounds(true);
    }
};

// At namespace scope so that the clock lambda, which captures nothing, can read it.
juce::uint32 fake_now = 0;

TEST_F(LargeCanvas, AnAnimatedScrollTakesAboutSixStepsAndEndsOnTarget)
{
    using kiv::patcherview::PatcherViewport;
    show();
    auto* vp = c->getViewport();
    PatcherViewport::clock = [] { return fake_now; };
    // Started at any time, also where the millisecond counter passes the sign bit or wraps.
    for (juce::uint32 start : {100000u, 0x7FFFFF80u, 0xFFFFFF80u}) {
        // At 33 ms a tick, the last two starts cross their boundary on the fourth: it lies 0x80,
        // or 128 ms, ahead, and four ticks make 132.
        SCOPED_TRACE(start);
        c->scrollViewportTo({0, 0}, false);
        fake_now = start;
        c->scrollViewportTo({600, 400}, true);
        EXPECT_TRUE(vp->isAnimating());
        // The reference position is the target from the start, while the view itself has not moved
        // yet.
        EXPECT_EQ(vp->getReferencePosition(), juce::Point<int>(600, 400));
        EXPECT_EQ(viewPosition(), juce::Point<int>(0, 0));
        // One tick per 33 ms: an even share of what is left at each, then exactly the target.
        std::vector<juce::Point<int>> positions;
        while (vp->isAnimating() && positions.size() < 20) {
            fake_now += PatcherViewport::kAnimationPeriod;
            vp->timerCallback();
            positions.push_back(viewPosition());
        }
        // The 600 pixels are covered in five steps of 120. The fifth tick reaches the target with
        // the animation still running; the sixth moves nothing and ends it.
        const std::vector<juce::Point<int>> expected{{120, 80}, {240, 160}, {360, 240}, {480, 320}, {600, 400}, {600, 400}};
        EXPECT_EQ(positions, expected);
        EXPECT_FALSE(vp->isAnimating());
    }
    PatcherViewport::clock = &juce::Time::getMillisecondCounter;

    // The real timer gets there too.
    c->scrollViewportTo({200, 100}, true);
    EXPECT_EQ(runAnimation().back(), juce::Point<int>(200, 100));
    c->scrollViewportTo({100, 50}, false);
    EXPECT_FALSE(vp->isAnimating());
    EXPECT_EQ(viewPosition(), juce::Point<int>(100, 50));
}

TEST_F(LargeCanvas, AnotherScrollReplacesARunningAnimation)
{
    show();
    c->scrollViewportTo({600, 400}, true);
    // The second comes once the first has taken a step.
    for (int i = 0; i < 2000 && viewPosition() == juce::Point<int>(); ++i)  // ten seconds at most
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    c->scrollViewportTo({300, 200}, true);
    EXPECT_EQ(runAnimation().back(), juce::Point<int>(300, 200));
}

TEST_F(Scroll, TheTargetIsClampedToTheCanvasUntilUpdateOffset)
{
    show();
    c->doUpdateBounds(true);
    // The canvas of an empty patcher is no larger than the view, so the clamped target is the
    // origin.
    c->scrollViewportTo({900, 700}, true);
    EXPECT_EQ(c->getViewport()->getReferencePosition(), juce::Point<int>(0, 0));
    runAnimation();

    // Brings (600, 500) to the top-left corner, where the clamp would not have let the view go,
    // and lifts the clamp, so that the far target below is kept as given.
    c->updateOffset(-600, -500);
    EXPECT_FALSE(c->getViewport()->isConstrained());
    EXPECT_EQ(c->worldToCanvas(viewPosition().x, viewPosition().y), juce::Point<double>(600, 500));
    c->scrollViewportTo({5000, 4000}, true);
    EXPECT_EQ(c->getViewport()->getReferencePosition(), c->getZoomController()->canvasToPixel(5000, 4000));
    c->getViewport()->constrainVisibleArea();
    EXPECT_EQ(c->getViewport()->getReferencePosition(), c->getZoomController()->canvasToPixel(5000, 4000));
}

TEST_F(LargeCanvas, ShowingARectangleMovesTheLeastAndPrefersItsTopLeft)
{
    const int vw = c->getViewport()->getMaximumVisibleWidth();
    const int vh = c->getViewport()->getMaximumVisibleHeight();
    struct Case {
        const char* what;
        juce::Rectangle<double> rect;
        juce::Point<int> position;
    };
    // The view starts at (200, 100). The rectangle at 650 ends at 650 + 40 = 690, so the view
    // moves until its right edge is there, at 690 - vw. A rectangle that can't fit is lined up by
    // its top-left corner.
    const Case cases[] = {
        {"already visible", {250, 150, 50, 40}, {200, 100}},
        {"right and below", {650, 450, 40, 30}, {690 - vw, 480 - vh}},
        {"left and above", {150, 60, 40, 30}, {150, 60}},
        {"larger than the view", {300, 200, 900, 700}, {300, 200}},
        {"larger, left of the view", {100, 50, 900, 700}, {100, 50}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c->scrollViewportTo({200, 100}, false);
        c->scrollViewportToShow(k.rect, false);
        EXPECT_EQ(viewPosition(), k.position);
    }
}

TEST_F(LargeCanvas, ArrowKeysScrollOnlyWhenThePreferenceAllows)
{
    static t_atom_long allowed = 0;
    patcherview::neighbours().preference_long = [](const char* name) -> t_atom_long {
        return std::string(name) == "arrowkeysscrollpatcher" ? allowed : 0;
    };
    for (t_atom_long pref : {0, 1}) {
        SCOPED_TRACE(pref);
        allowed = pref;
        c->scrollViewportTo({0, 0}, false);
        EXPECT_EQ(c->getViewport()->keyPressed(juce::KeyPress(juce::KeyPress::downKey)), pref != 0);
        ASSERT_TRUE(runPosted());  // a scroll would have been posted before
        // The scroll arrives through the message loop, so it is awaited for up to ten seconds.
        // With the preference off there is no wait, and the view must still be at the top.
        for (int i = 0; i < 1000 && pref != 0 && viewPosition().y == 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_EQ(viewPosition().y > 0, pref != 0);
    }
    patcherview::neighbours().preference_long = nullptr;
    // Without a hook the preference counts as off.
    EXPECT_FALSE(c->getViewport()->keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
}

}  // namespace
}  // namespace kiv::test
