// The clipped-to-path lens on a real window: what shows through its path, where clicks inside
// the path land in the content, wheels the content leaves to the lens's parent, and the content's
// ownership.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kiv/clipped_to_path_component.h"
#include "toolkit/support/gui_window.h"
#include "toolkit/support/xtest_input.h"

namespace kiv::test::smallboxes {
namespace {

namespace tt = kiv::toolkit::test;
using kiv::controls::ClippedToPathComponent;

// Fills itself and keeps where presses and releases reached it.
struct ClickRecorder : juce::Component {
    explicit ClickRecorder(juce::Colour c) : colour(c) {}
    void paint(juce::Graphics& g) override { g.fillAll(colour); }
    void mouseDown(const juce::MouseEvent& e) override { downs.push_back(e.getPosition()); }
    void mouseUp(const juce::MouseEvent& e) override { ups.push_back(e.getPosition()); }
    juce::Colour colour;
    std::vector<juce::Point<int>> downs, ups;
};

// The lens's parent: keeps the clicks and wheels that reach it.
struct Underneath : ClickRecorder {
    Underneath() : ClickRecorder(juce::Colours::white) {}
    // The JUCE base method, which hands a wheel on to the parent component, is not called, so a
    // wheel that gets here stops here. ClickRecorder has no override, so a wheel over the content
    // does travel upwards.
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails&) override
    {
        wheels.push_back(e.getPosition());
    }
    std::vector<juce::Point<int>> wheels;
};

// A circle in the lens's own coordinates, centre (50, 50) and radius 40. The corners of its
// bounding square lie outside it: (12, 12) is about 54 from the centre, while (30, 70) is about 28
// and counts as inside.
juce::Path disc()
{
    juce::Path p;
    p.addEllipse(10, 10, 80, 80);
    return p;
}

// Stacks window, under, lens and content. The lens sits at (50, 50) in under, so a point p of the
// lens is p + (50, 50) there. Content stays a member of the fixture and is lent to the lens by
// pointer.
class Lens : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(display, nullptr);
        window.addAndMakeVisible(under);
        under.setBounds(0, 0, 300, 200);
        under.addAndMakeVisible(lens);
        lens.setBounds(50, 50, 100, 100);
        lens.setContentComponent(&content);
        ASSERT_TRUE(tt::settle_window(window));
    }
    void TearDown() override
    {
        // Content is declared after the lens and so is destroyed before it; detaching it here
        // keeps either destructor from finding the other still attached. The display is tested
        // again because TearDown also runs when SetUp stopped at its first assertion.
        lens.setContentComponent(nullptr);
        if (display)
            tt::warp_pointer(display.get(), 5, 5);
    }
    ::Window xwindow() const { return window.xwindow(); }
    juce::Point<int> screen(juce::Point<int> inLens) const { return lens.localPointToGlobal(inLens); }
    // The pointer moves through the X server, so the position JUCE reports lags behind the
    // request; the loop runs until both agree. A failed ASSERT leaves just this helper, which is
    // why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void move_to(juce::Point<int> inLens)
    {
        const auto at = screen(inLens);
        tt::move_pointer(display.get(), at.x, at.y);
        ASSERT_TRUE(tt::run_until_handled(display.get(), xwindow(), [&] {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == at;
        }));
    }
    // Press and release are each waited for before the next step, so they cannot be handled out of
    // turn. The closing wait keeps a following click from being joined to this one as a double
    // click.
    void click_at(juce::Point<int> inLens)
    {
        ASSERT_NO_FATAL_FAILURE(move_to(inLens));
        tt::set_button(display.get(), 1, true);
        ASSERT_TRUE(tt::run_until_button(true));
        tt::set_button(display.get(), 1, false);
        ASSERT_TRUE(tt::run_until_button(false));
        ASSERT_TRUE(tt::run_posted());
        ASSERT_TRUE(tt::run_until_no_double_click());
    }

    // Members are destroyed in reverse order, so the components and the window go before the
    // display connection.
    tt::TestDisplay display = tt::open_test_display();
    tt::TestWindow window{{40, 40, 300, 200}};
    Underneath under;
    ClippedToPathComponent lens;
    ClickRecorder content{juce::Colours::blue};
};

TEST_F(Lens, WithAnEmptyPathNothingShowsAndClicksFallThrough)
{
    // The centre and two points just inside opposite corners: with no path set, the lens refuses
    // hits over its whole area.
    for (auto p : {juce::Point<int>{50, 50}, {1, 1}, {99, 99}})
        EXPECT_FALSE(lens.hitTest(p.x, p.y)) << p.toString();
    // The image starts cleared, so an alpha of 0 after painting means that the content's opaque
    // blue did not come through.
    juce::Image img(juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g(img);
        lens.paintEntireComponent(g, false);
    }
    EXPECT_EQ(img.getPixelAt(50, 50).getAlpha(), 0);
    ASSERT_NO_FATAL_FAILURE(click_at({50, 50}));
    EXPECT_TRUE(content.downs.empty());
    // The click at (50, 50) in the lens arrives in under's coordinates, moved by the lens's
    // position: (100, 100).
    const std::vector<juce::Point<int>> want{{100, 100}};
    EXPECT_EQ(under.downs, want);
}

TEST_F(Lens, AClickInsideThePathReachesTheContentWhereItIsUnclipped)
{
    lens.setClippingPath(disc());
    const struct {
        juce::Point<int> at;
        bool inContent;
    } cases[] = {{{50, 50}, true}, {{30, 70}, true}, {{12, 12}, false}};
    for (const auto& c : cases) {
        // The recorders add to their lists, so each case starts from empty ones.
        content.downs.clear();
        content.ups.clear();
        under.downs.clear();
        ASSERT_NO_FATAL_FAILURE(click_at(c.at));
        if (c.inContent) {
            // The content fills the lens from its origin, so the same point is expected in both
            // without an offset.
            const std::vector<juce::Point<int>> want{c.at};
            EXPECT_EQ(content.downs, want);
            EXPECT_EQ(content.ups, want);
            EXPECT_TRUE(under.downs.empty());
        } else {
            EXPECT_TRUE(content.downs.empty());
            // For (12, 12) this gives (62, 62) in under.
            const std::vector<juce::Point<int>> want{c.at + lens.getPosition()};
            EXPECT_EQ(under.downs, want);
        }
    }
}

TEST_F(Lens, AWheelTheContentLeavesScrollsTheLenssParent)
{
    lens.setClippingPath(disc());
    ASSERT_NO_FATAL_FAILURE(move_to({40, 60}));
    // X reports a wheel as button presses; button 5 is one notch downwards, and its release
    // completes it.
    tt::set_button(display.get(), 5, true);
    tt::set_button(display.get(), 5, false);
    ASSERT_TRUE(tt::run_until_handled(display.get(), xwindow(), [&] { return !under.wheels.empty(); }));
    // The pointer's (40, 60) in the lens plus its position (50, 50).
    EXPECT_EQ(under.wheels.front(), juce::Point<int>(90, 110));
}

TEST_F(Lens, PaintsTheContentInsideThePathOnlyAndNothingWhenEmpty)
{
    lens.setClippingPath(disc());
    juce::Image img(juce::Image::ARGB, 100, 100, true);
    // The counter is static and earlier painting has already raised it, so the difference is
    // checked and not the value.
    const int before = ClippedToPathComponent::s_imagesMade;
    {
        juce::Graphics g(img);
        lens.paintEntireComponent(g, false);
    }
    EXPECT_EQ(ClippedToPathComponent::s_imagesMade, before + 1);
    EXPECT_EQ(img.getPixelAt(50, 50), juce::Colours::blue);
    EXPECT_EQ(img.getPixelAt(3, 3).getAlpha(), 0);
    // (50, 10) is the topmost point of the circle, where the outline is drawn over the content.
    EXPECT_NE(img.getPixelAt(50, 10), juce::Colours::blue);  // the border over the path

    // The image still holds the first painting, so pixels could not show that nothing was drawn;
    // the unchanged counter does.
    lens.setSize(0, 0);
    {
        juce::Graphics g(img);
        lens.paintEntireComponent(g, false);
    }
    EXPECT_EQ(ClippedToPathComponent::s_imagesMade, before + 1);
}

TEST_F(Lens, ReplacingTheContentKeepsTheOldOne)
{
    auto next = std::make_unique<ClickRecorder>(juce::Colours::red);
    // A SafePointer turns null when its component is deleted, which shows whether the lens deleted
    // the content it let go.
    juce::Component::SafePointer<juce::Component> old(&content);
    lens.setContentComponent(next.get());
    ASSERT_NE(old.getComponent(), nullptr);
    EXPECT_EQ(content.getParentComponent(), nullptr);
    EXPECT_TRUE(lens.isComponentContentComponentOrHolderComponent(next.get()));
    EXPECT_FALSE(lens.isComponentContentComponentOrHolderComponent(&content));
    // New content is sized to the lens when it is set, without waiting for a resize.
    EXPECT_EQ(next->getBounds(), juce::Rectangle<int>(0, 0, 100, 100));
    lens.setContentComponent(nullptr);
    EXPECT_EQ(next->getParentComponent(), nullptr);
}

TEST_F(Lens, AContentDeletedByItsOwnerIsForgotten)
{
    lens.setClippingPath(disc());
    auto next = std::make_unique<ClickRecorder>(juce::Colours::red);
    lens.setContentComponent(next.get());
    // The owner deletes the content while it is still set. The resize and the paint that follow
    // take the lens through its work with no content, where a kept pointer would dangle.
    next.reset();
    EXPECT_EQ(lens.getContentComponent(), nullptr);
    lens.setBounds(40, 40, 120, 120);
    juce::Image img(juce::Image::ARGB, 120, 120, true);
    juce::Graphics g(img);
    lens.paintEntireComponent(g, false);
    lens.setContentComponent(&content);
    // Content set after the resize takes the current size, 120 by 120, not the size it had when it
    // was last attached.
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 120, 120));
}

}  // namespace
}  // namespace kiv::test::smallboxes
