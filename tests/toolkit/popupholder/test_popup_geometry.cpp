// Where a popover goes near a toolbar button, how it is kept on the screen, and its outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "popupholder/popup_geometry.h"

namespace {

using namespace kiv::toolkit::popupholder;
using R = juce::Rectangle<int>;

TEST(PopupPlacement, NearAToolbarButton)
{
    const R button{400, 20, 30, 24};  // right 430, bottom 44
    const R view{100, 0, 800, 600};
    struct Case {
        const char* what;
        int bar;
        bool inside;
        bool arrow;
        juce::Point<int> size;
        R bounds;
        juce::Point<int> tip;
        int side;
        R view;
    };
    const Case cases[] = {
        // Narrower than two buttons: centred on the button, below it with the arrow on top.
        {"narrow below", 0, false, false, {50, 80}, {390, 44, 50, 80}, {415, 44}, arrowTop, view},
        // The arrow: the size grows by two arrows, then shrinks back across the arrow.
        {"narrow with arrow", 0, false, true, {20, 80}, {405, 44, 20, 112}, {415, 44}, arrowTop, view},
        // Wide: centred on the owner view.
        {"wide, centred on the view", 0, false, false, {400, 80}, {300, 44, 400, 80}, {415, 44}, arrowTop, view},
        // ... but never starting right of 15 before the button's left edge,
        {"wide, view to the right", 0, false, false, {100, 80}, {385, 44, 100, 80}, {415, 44}, arrowTop,
         {600, 0, 800, 600}},
        // ... and always reaching 15 past its right edge.
        {"wide, view to the left", 0, false, false, {100, 80}, {345, 44, 100, 80}, {415, 44}, arrowTop,
         {0, 0, 200, 600}},
        // Inside the toolbar swaps above and below.
        {"inside a top toolbar", 0, true, false, {50, 80}, {390, -60, 50, 80}, {415, 20}, arrowBottom, view},
        {"bottom toolbar", 1, false, false, {50, 80}, {390, -60, 50, 80}, {415, 20}, arrowBottom, view},
        {"inside a bottom toolbar", 1, true, false, {50, 80}, {390, 44, 50, 80}, {415, 44}, arrowTop, view},
        // Side toolbars: left of the button for a left toolbar, right of it otherwise.
        {"left toolbar", 2, false, false, {50, 30}, {350, 17, 50, 30}, {400, 32}, arrowRight, view},
        {"right toolbar", 3, false, false, {50, 30}, {430, 17, 50, 30}, {430, 32}, arrowLeft, view},
        {"inside a right toolbar", 3, true, false, {50, 30}, {350, 17, 50, 30}, {400, 32}, arrowRight, view},
        {"unknown toolbar code", 7, false, false, {50, 30}, {430, 17, 50, 30}, {430, 32}, arrowLeft, view},
        {"left toolbar with arrow", 2, false, true, {50, 30}, {318, 21, 82, 30}, {400, 32}, arrowRight, view},
    };
    for (const Case& c : cases) {
        ButtonPlacementRequest r;
        r.button = button;
        r.toolbarPosition = c.bar;
        r.view = c.view;
        r.size = c.size;
        r.drawArrow = c.arrow;
        r.insideToolbar = c.inside;
        const Placement p = place_near_button(r);
        EXPECT_EQ(p.bounds, c.bounds) << c.what << ": " << p.bounds.toString();
        EXPECT_EQ(p.tip, c.tip) << c.what;
        EXPECT_EQ(p.side, c.side) << c.what;
    }
}

TEST(PopupPlacement, TheToolbarOffsetIsTheGapToTheButton)
{
    ButtonPlacementRequest r;
    r.button = {400, 20, 30, 24};
    r.view = {100, 0, 800, 600};
    r.size = {50, 80};
    r.toolbarOffset = 6;
    EXPECT_EQ(place_near_button(r).bounds.getY(), 50);
    r.toolbarPosition = 2;
    EXPECT_EQ(place_near_button(r).bounds.getRight(), 394);
}

TEST(PopupPlacement, KeptOnTheScreen)
{
    const R area{0, 0, 1000, 800};
    struct Case {
        const char* what;
        R bounds;
        R button;
        R kept;
    };
    const Case cases[] = {
        {"on screen stays", {900, 100, 200, 100}, {}, {900, 100, 200, 100}},
        {"off the right edge is pulled left", {990, 100, 200, 100}, {}, {800, 100, 200, 100}},
        {"off the bottom is pulled up", {100, 790, 200, 100}, {}, {100, 700, 200, 100}},
        {"off the left and top", {-500, -300, 200, 100}, {}, {0, 0, 200, 100}},
        // Pulled over its button: moved to the button's left with a 5-pixel gap (no room right).
        {"covering its button", {990, 100, 200, 100}, {900, 90, 40, 20}, {695, 100, 200, 100}},
        // Room on the right of the button: there.
        {"room right of the button", {-400, 100, 200, 100}, {20, 90, 40, 20}, {65, 100, 200, 100}},
        // 40 pixels across or less: its middle never shows, so it is always moved.
        {"small popover", {1000 - 30, 100, 40, 40}, {}, {960, 100, 40, 40}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kept_on_screen(c.bounds, area, c.button), c.kept) << c.what;
}

TEST(PopupOutline, ArrowOnEachSidePointsAtTheTip)
{
    const juce::Rectangle<float> content{10, 20, 100, 60};
    struct Case {
        int side;
        juce::Point<float> tip;
    };
    const Case cases[] = {{arrowTop, {50, 4}}, {arrowLeft, {-6, 50}}, {arrowBottom, {50, 96}}, {arrowRight, {126, 50}}};
    for (const Case& c : cases) {
        const juce::Path p = border_path(content, 8, c.tip, c.side, 16);
        // The outline reaches the tip and otherwise keeps to the content rectangle.
        const auto b = p.getBounds();
        EXPECT_NEAR(b.getX(), std::min(content.getX(), c.tip.x), 0.01) << c.side;
        EXPECT_NEAR(b.getY(), std::min(content.getY(), c.tip.y), 0.01) << c.side;
        EXPECT_NEAR(b.getRight(), std::max(content.getRight(), c.tip.x), 0.01) << c.side;
        EXPECT_NEAR(b.getBottom(), std::max(content.getBottom(), c.tip.y), 0.01) << c.side;
        EXPECT_TRUE(p.contains(content.getCentre())) << c.side;
        // Halfway to the tip, on the arrow's axis, is inside; beside the arrow's base is not.
        const auto base = content.getConstrainedPoint(c.tip);
        EXPECT_TRUE(p.contains((base + c.tip) / 2.0f)) << c.side;
        const auto beside = c.side == arrowTop || c.side == arrowBottom ? juce::Point<float>(12, 0) : juce::Point<float>(0, 12);
        EXPECT_FALSE(p.contains((base + c.tip) / 2.0f + beside)) << c.side;
    }
    EXPECT_TRUE(border_path({0, 0, 1, 50}, 8, {0, 0}, arrowTop, 16).isEmpty());
    EXPECT_TRUE(border_path({0, 0, 50, 1}, 8, {0, 0}, arrowTop, 16).isEmpty());
    // No corner: square corners.
    const juce::Path square = border_path(content, 0, {50, 4}, arrowTop, 16);
    EXPECT_TRUE(square.contains(10.5f, 20.5f));
    EXPECT_FALSE(border_path(content, 8, {50, 4}, arrowTop, 16).contains(10.5f, 20.5f));
}

TEST(PopupInsets, BorderAndArrowSide)
{
    const Insets plain = frame_insets(2.6f, false, arrowTop, 16);
    EXPECT_EQ((std::vector<int>{plain.top, plain.left, plain.bottom, plain.right}), (std::vector<int>{3, 3, 3, 3}));
    const Insets arrow = frame_insets(2.6f, true, arrowRight, 16);
    EXPECT_EQ((std::vector<int>{arrow.top, arrow.left, arrow.bottom, arrow.right}), (std::vector<int>{3, 3, 3, 19}));
    EXPECT_EQ(grown(R{10, 10, 20, 20}, arrow), R(7, 7, 42, 26));
    EXPECT_EQ(shrunk(R{7, 7, 42, 26}, arrow), R(10, 10, 20, 20));
}

}  // namespace
