// The popover's frame geometry.
#include "popupholder/popup_geometry.h"

#include <algorithm>
#include <cmath>

namespace kiv::toolkit::popupholder {
namespace {

// Computes where a popover sits and how its frame looks, using plain rectangles and no component
// state. Insets turn a content rectangle into a frame and back. Placement picks the side of the
// toolbar button, the popover's bounds and the arrow's tip; a later step can pull those bounds
// onto the display. The outline function then draws the frame clockwise around the content, with
// the arrow on the chosen side.
constexpr int kButtonMargin = 15;
constexpr int kButtonGap = 5;
// Taken off all four sides before testing whether the popover can still be seen.
constexpr int kVisibleMiddle = 20;

// Centred on the button when narrower than two buttons, else centred on the view but reaching
// the margin on both sides of the button. One axis: start and extent of button, view and popover.
int along(int buttonStart, int buttonExtent, int viewStart, int viewExtent, int extent)
{
    // A button at 100 that is 30 wide and a popover of 50 give 100 + 15 - 25 = 90, so both are
    // centred on 115.
    if (extent < 2 * buttonExtent)
        return buttonStart + buttonExtent / 2 - extent / 2;
    int start = static_cast<int>(viewStart + (viewExtent - extent) * 0.5);
    start = std::min(start, buttonStart - kButtonMargin);
    // For a view from 0 to 800, a button from 700 to 730 and an extent of 200, the centred start
    // 300 ends at 500, short of 745, so the start becomes 545. When the extent cannot hold both
    // margins, this later test wins and the far margin is kept.
    if (start + extent < buttonStart + buttonExtent + kButtonMargin)
        start = buttonStart + buttonExtent + kButtonMargin - extent;
    return start;
}

}  // namespace

Insets frame_insets(float thickness, bool drawArrow, int arrowSide, int arrowSize)
{
    const int t = juce::roundToInt(thickness);
    Insets in{t, t, t, t};
    if (drawArrow) {
        // The order must match the values of ArrowSide, which index this array.
        int* sides[] = {&in.top, &in.left, &in.bottom, &in.right};
        if (arrowSide >= 0 && arrowSide < 4)
            *sides[arrowSide] += arrowSize;
    }
    return in;
}

juce::Rectangle<int> grown(juce::Rectangle<int> r, const Insets& in)
{
    return {r.getX() - in.left, r.getY() - in.top, r.getWidth() + in.left + in.right,
            r.getHeight() + in.top + in.bottom};
}

juce::Rectangle<int> shrunk(juce::Rectangle<int> r, const Insets& in)
{
    // Undoes grown() unless the insets exceed the size: a width of 10 with 8 on both sides gives
    // 0, not -6.
    return {r.getX() + in.left, r.getY() + in.top, std::max(0, r.getWidth() - in.left - in.right),
            std::max(0, r.getHeight() - in.top - in.bottom)};
}

Placement place_near_button(const ButtonPlacementRequest& r)
{
    const juce::Rectangle<int>& b = r.button;
    const juce::Rectangle<int>& v = r.view;
    int w = r.size.x, h = r.size.y;
    if (r.drawArrow) {
        w = std::max(0, w + 2 * r.arrowSize);
        h = std::max(0, h + 2 * r.arrowSize);
    }
    Placement p;
    int x = 0, y = 0;
    if (r.toolbarPosition == 0 || r.toolbarPosition == 1) {
        // A top toolbar opens the popover below the button and a bottom one above it;
        // insideToolbar swaps the two.
        const bool below = (r.toolbarPosition == 0) != r.insideToolbar;
        if (below) {
            y = b.getBottom() + r.toolbarOffset;
            p.side = arrowTop;
            // The tip stays on the button's edge; toolbarOffset moves only the body.
            p.tip.y = b.getBottom();
        } else {
            y = b.getY() - h - r.toolbarOffset;
            p.side = arrowBottom;
            p.tip.y = b.getY();
        }
        x = along(b.getX(), b.getWidth(), v.getX(), v.getWidth(), w);
        p.tip.x = b.getX() + b.getWidth() / 2;
    } else {
        // Here too insideToolbar swaps the sides. A position outside 0 to 3 also lands here and
        // opens to the right.
        const bool left = (r.toolbarPosition == 2 && !r.insideToolbar) || (r.toolbarPosition == 3 && r.insideToolbar);
        if (left) {
            x = b.getX() - w - r.toolbarOffset;
            p.side = arrowRight;
            p.tip.x = b.getX();
        } else {
            x = b.getRight() + r.toolbarOffset;
            p.side = arrowLeft;
            p.tip.x = b.getRight();
        }
        y = along(b.getY(), b.getHeight(), v.getY(), v.getHeight(), h);
        p.tip.y = b.getY() + b.getHeight() / 2;
    }
    // Along the button the extra arrow room served only to find the position. Taking it off evenly
    // keeps the centre: 232 wide at 84 becomes 200 wide at 100.
    if (r.drawArrow) {
        if (p.side == arrowLeft || p.side == arrowRight) {
            h -= 2 * r.arrowSize;
            y += r.arrowSize;
        } else {
            w -= 2 * r.arrowSize;
            x += r.arrowSize;
        }
    }
    p.bounds = {x, y, w, h};
    return p;
}

juce::Rectangle<int> kept_on_screen(juce::Rectangle<int> bounds, juce::Rectangle<int> area,
                                    juce::Rectangle<int> button)
{
    // With a width of 300 and a display ending at 1000, a popover at 970 is left alone, since its
    // middle starts at 990; at 985 it is pulled back to 700.
    if (area.intersects(bounds.reduced(kVisibleMiddle)))
        return bounds;
    juce::Rectangle<int> r = bounds;
    if (r.getRight() > area.getRight())
        r.setX(area.getRight() - r.getWidth());
    // The left and top limits come after the right and bottom ones, so a popover larger than the
    // display keeps its top left corner visible.
    r.setX(std::max(r.getX(), area.getX()));
    if (r.getBottom() > area.getBottom())
        r.setY(area.getBottom() - r.getHeight());
    r.setY(std::max(r.getY(), area.getY()));
    // An empty button rectangle intersects nothing, so without a known button this step is
    // skipped.
    if (r.intersects(button)) {
        if (button.getRight() + r.getWidth() + kButtonGap < area.getRight())
            r.setX(button.getRight() + kButtonGap);
        else
            r.setX(button.getX() - r.getWidth() - kButtonGap);
    }
    return r;
}

juce::Path border_path(juce::Rectangle<float> content, float corner, juce::Point<float> tip, int side,
                       float arrowSize)
{
    juce::Path path;
    const float x = content.getX(), y = content.getY(), w = content.getWidth(), h = content.getHeight();
    if (w <= 1 || h <= 1)
        return path;
    const float r = corner, a = arrowSize / 2;
    const float pi = juce::MathConstants<float>::pi;
    // Angles run clockwise from twelve o'clock, so the top right corner starts at 0 and the next
    // ones follow in quarter turns. With a corner of 0 the edges simply meet.
    auto arc = [&](float ax, float ay, float from) {
        if (r > 0)
            path.addArc(ax, ay, 2 * r, 2 * r, from, from + pi / 2);
    };
    path.startNewSubPath(x + r, y);
    if (side == arrowTop) {
        path.lineTo(tip.x - a, y);
        path.lineTo(tip);
        path.lineTo(tip.x + a, y);
    }
    path.lineTo(x + w - r, y);
    arc(x + w - 2 * r, y, 0);
    if (side == arrowRight) {
        path.lineTo(x + w, tip.y - a);
        path.lineTo(tip);
        path.lineTo(x + w, tip.y + a);
    }
    path.lineTo(x + w, y + h - r);
    arc(x + w - 2 * r, y + h - 2 * r, pi / 2);
    // The path runs right to left here, so the arrow's right foot comes first; the other order
    // would make the outline cross itself.
    if (side == arrowBottom) {
        path.lineTo(tip.x + a, y + h);
        path.lineTo(tip);
        path.lineTo(tip.x - a, y + h);
    }
    path.lineTo(x + r, y + h);
    arc(x, y + h - 2 * r, pi);
    if (side == arrowLeft) {
        path.lineTo(x, tip.y + a);
        path.lineTo(tip);
        path.lineTo(x, tip.y - a);
    }
    path.lineTo(x, y + r);
    arc(x, y, 3 * pi / 2);
    path.closeSubPath();
    return path;
}

}  // namespace kiv::toolkit::popupholder
