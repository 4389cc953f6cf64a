/*
 * Measures what a patcher frame puts around its canvas, then adds or removes those amounts to turn
 * frame bounds into canvas bounds and back. Both conversions take the same measured terms and
 * never touch the frame, so one FrameTerms value must serve both directions if the results are to
 * match.
 */
#include "window/frame_bounds.h"

#include <algorithm>

#include "kiv/patcherview_neighbours.h"

namespace kiv::app {
namespace {

constexpr int kAnchor = 0, kFind = 1, kMessage = 2;
constexpr int kLeft = 0, kTop = 1, kRight = 2, kBottom = 3;

}  // namespace

FrameTerms frame_terms(patcherview::PatcherFrame& frame)
{
    FrameTerms t;
    // An unpinned top toolbar slides over the anchor and find bars, which then take no room.
    const bool overlaid = frame.hasToolbar(kTop) && frame.getToolbarMode() != 0 && !frame.isToolbarPinned(kTop);
    if (!overlaid)
        t.barHeight += frame.getShownBarHeight(kAnchor) + frame.getShownBarHeight(kFind);
    t.barHeight += frame.getShownBarHeight(kMessage);
    t.left = frame.getCountedToolbarThickness(kLeft);
    t.top = frame.getCountedToolbarThickness(kTop);
    t.right = frame.getCountedToolbarThickness(kRight);
    t.bottom = frame.getCountedToolbarThickness(kBottom);
    t.divider = frame.getOpenDividerWidth();
    t.drawer = frame.getOpenDrawerWidth();
    return t;
}

juce::Rectangle<int> getPatcherComponentBoundsForPatcherFrameComponentBounds(juce::Rectangle<int> f,
                                                                             const FrameTerms& t)
{
    int x = f.getX() + t.left;
    const int y = f.getY() + t.barHeight + t.top;
    // The right and bottom edges never fall before the left and top ones, so a frame too small for
    // its toolbars gives an empty canvas, not a negative size.
    int right = std::max(f.getRight() - t.right, x);
    const int bottom = std::max(f.getBottom() - t.bottom, y);
    // The open drawer and its divider take room from the right.
    for (const int taken : {t.divider, t.drawer}) {
        right -= taken;
        // With 100 pixels left and a 150 pixel drawer, both edges end at -50 and the width is 0.
        x = std::min(x, right);
    }
    return {x, y, right - x, bottom - y};
}

juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> c, const FrameTerms& t)
{
    const int x = c.getX() - t.left;
    const int y = c.getY() - (t.barHeight + t.top);
    // Undoes the conversion above as long as none of its limits applied.
    const int right = std::max(c.getRight() + t.right, x) + t.divider + t.drawer;
    const int bottom = std::max(c.getBottom() + t.bottom, y);
    return {x, y, right - x, bottom - y};
}

}  // namespace kiv::app
