// A bubble's outline and its placement beside a rectangle or near a point.
#include <cmath>

#include "kiv/bubble.h"
#include "kiv/jcolor.h"
#include "kiv/symbol.h"

namespace kiv::toolkit {

namespace {

// Places a bubble next to a target and builds its outline. Both setPosition overloads ask the
// derived class for the content size, choose a side from the free room in the display area and
// pass the tip and body, in display coordinates, to updatePathAndBounds. That moves the outline to
// the component's own coordinates and sets the bounds. paint uses the stored outline and content
// area, so a position has to be set before painting and again when the content changes size.
constexpr int kArrowRoom = 6;
constexpr int kPointDistance = 8;
constexpr int kPointSide = 15;
constexpr int kPointTip = 5;

std::function<juce::Rectangle<int>(juce::Point<int>)>& display_area_source()
{
    // Built on first use, so it exists however early the setter is called.
    static std::function<juce::Rectangle<int>(juce::Point<int>)> source;
    return source;
}

juce::Rectangle<int> display_area(juce::Point<int> p)
{
    // An installed source takes precedence. An empty function tests false, so installing one
    // brings back the desktop's own displays.
    if (const auto& source = display_area_source())
        return source(p);
    if (const auto* d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(p))
        return d->userArea;
    return {};
}

}  // namespace

void set_bubble_display_area(std::function<juce::Rectangle<int>(juce::Point<int>)> area)
{
    display_area_source() = std::move(area);
}

MyBubbleComponent::MyBubbleComponent()
{
    setAlwaysOnTop(true);
    borderColour = juce::LookAndFeel::getDefaultLookAndFeel()
                       .findColour(juce::TooltipWindow::textColourId)
                       .withAlpha(0.4f);
}

MyBubbleComponent::~MyBubbleComponent() = default;

void MyBubbleComponent::setColours(juce::Colour top, juce::Colour bottom, juce::Colour border)
{
    topColour = top;
    bottomColour = bottom;
    borderColour = border;
    // From now on paint uses the gradient instead of the theme's fill colour.
    customColours = true;
}

juce::Point<int> MyBubbleComponent::bubbleSize()
{
    int w = 0, h = 0;
    getContentSize(w, h);
    return {w + horizontalPadding, h + verticalPadding};
}

void MyBubbleComponent::setPosition(const juce::Rectangle<int>& t)
{
    const juce::Rectangle<int> area = display_area(t.getCentre());
    const juce::Point<int> size = bubbleSize();
    const int bw = size.x, bh = size.y;
    // Free room on the four sides of the target; negative where the target reaches past the area.
    const int left = t.getX() - area.getX();
    const int right = area.getRight() - t.getRight();
    const int above = t.getY() - area.getY();
    const int below = area.getBottom() - t.getBottom();
    const int cy = t.getY() + t.getHeight() / 2;
    const int cx = t.getX() + t.getWidth() / 2;
    int tipX = 0, tipY = 0, bx = 0, by = 0;
    // The side with the most room wins. In an area of 1000 by 800, a target at 700,300 of size 100
    // by 20 has 700 left, 200 right, 300 above and 480 below, so the bubble goes left. A side must
    // be strictly larger to win: a tie of left and right goes on to the right-hand test, and a tie
    // of above and below ends below.
    if (left > right && left > above && left > below) {
        tipX = t.getX() - gap;
        tipY = cy;
        // The tip stays gap away from the target and the body another 6 behind it, which leaves
        // space for the arrow.
        bx = tipX - bw - kArrowRoom;
        by = cy - bh / 2;
    } else if (right > above && right > below) {
        tipX = t.getRight() + gap;
        tipY = cy;
        bx = tipX + kArrowRoom;
        by = cy - bh / 2;
    } else {
        tipX = cx;
        bx = cx - bw / 2;
        if (above > below) {
            tipY = t.getY() - gap;
            by = t.getY() - gap - bh - kArrowRoom;
        } else {
            tipY = t.getBottom() + gap;
            by = tipY + kArrowRoom;
        }
    }
    updatePathAndBounds(tipX, tipY, {bx, by, bw, bh});
}

void MyBubbleComponent::setPosition(int x, int y, const juce::Rectangle<int>& t)
{
    const juce::Rectangle<int> area = display_area({x, y});
    const juce::Point<int> size = bubbleSize();
    const int bw = size.x, bh = size.y;
    int bx = 0, by = 0, tipX = x, tipY = y;
    if (placeAboveOrBelow) {
        bx = t.getX() + t.getWidth() / 2 - bw / 2;
        // Below is the first choice. With the target's bottom at 760, a bubble 40 high and the
        // area ending at 800, 760 + 40 + 8 is 808, so it goes above.
        if (t.getBottom() + bh + kPointDistance > area.getBottom()) {
            by = t.getY() - bh - kPointDistance;
            tipY = t.getY();
        } else {
            by = t.getBottom() + kPointDistance;
        }
        updatePathAndBounds(tipX, tipY, {bx, by, bw, bh});
        return;
    }
    const int aboveY = t.getY() - bh - kPointDistance;
    const int belowY = t.getBottom() + kPointDistance;
    const bool upperHalf = y < t.getY() + t.getHeight() / 2;
    // A point in the upper half prefers the place above if that lies inside the area. Otherwise
    // below is taken if it fits with 8 to spare, and above is the last resort even when it does
    // not fit.
    if (upperHalf && aboveY > area.getY()) {
        by = aboveY;
        tipY = y - kPointTip;
    } else if (belowY + bh + kPointDistance <= area.getBottom()) {
        by = belowY;
        tipY = y + kPointTip;
    } else {
        by = aboveY;
        tipY = y - kPointTip;
    }
    const bool leftOfCentre = x < t.getX() + t.getWidth() / 2;
    const bool roomLeft = area.getX() + bw + kPointSide < x;
    const bool pastRight = x + bw + kPointSide > area.getRight();
    // Lack of room on the right forces the left side, even against a sidePreference of 1; that
    // preference only switches off the choice of left for points left of the centre. With x 300
    // and a width of 100, left puts the body at 185 to 285 and the tip at 295, right starts the
    // body at 315 with the tip at 305.
    if ((leftOfCentre && roomLeft && sidePreference != 1) || pastRight || sidePreference == -1) {
        bx = x - bw - kPointSide;
        tipX = x - kPointTip;
    } else {
        bx = x + kPointSide;
        tipX = x + kPointTip;
    }
    updatePathAndBounds(tipX, tipY, {bx, by, bw, bh});
}

void MyBubbleComponent::updatePathAndBounds(int tipX, int tipY, juce::Rectangle<int> bubble)
{
    tip = {tipX, tipY};
    body = bubble;
    contentArea = bubble;
    outline.clear();
    const juce::Rectangle<float> b = bubble.toFloat();
    if (showArrow) {
        const juce::Point<float> p(static_cast<float>(tipX), static_cast<float>(tipY));
        // The second rectangle is the body stretched to take in the tip, as addBubble needs a
        // maximum area that reaches the arrow's end.
        outline.addBubble(b, b.getUnion({p.x, p.y, 1.0f, 1.0f}), p, round, 6.0f);
    } else {
        outline.addRoundedRectangle(b, round);
    }
    const int m = juce::roundToInt(margin);
    // Taken before the transform, since the bounds below need the box in display coordinates while
    // the path moves to local ones.
    const juce::Rectangle<float> box = outline.getBounds();
    // Brings the box's corner to (m, m). The margin leaves room for the outer half of the border
    // stroke, and an arrow pointing left or up moves the body further in, which contentArea
    // follows.
    const float dx = static_cast<float>(m) - box.getX();
    const float dy = static_cast<float>(m) - box.getY();
    outline.applyTransform(juce::AffineTransform::translation(dx, dy));
    contentArea = contentArea.translated(juce::roundToInt(dx), juce::roundToInt(dy));
    const juce::Rectangle<int> screen = box.getSmallestIntegerContainer().expanded(m);
    setBounds(screen.withSize(std::max(0, screen.getWidth()), std::max(0, screen.getHeight())));
    repaint();
}

void MyBubbleComponent::paint(juce::Graphics& g)
{
    const juce::Rectangle<float> box = outline.getBounds();
    if (customColours) {
        g.setGradientFill(juce::ColourGradient(topColour, 0.0f, box.getY(), bottomColour, 0.0f, box.getBottom(), false));
    } else {
        juce::Colour fill;
        jcolor_getjucecolor(gensym("toolbar_background_active"), fill);
        g.setColour(fill);
    }
    g.fillPath(outline);
    g.setColour(borderColour);
    g.strokePath(outline, juce::PathStrokeType(1.33f));
    // Last, because it changes the origin and clip for whatever is drawn afterwards: paintContent
    // then draws from 0,0 and cannot paint outside the content area.
    g.setOrigin(contentArea.getPosition());
    g.reduceClipRegion(0, 0, contentArea.getWidth(), contentArea.getHeight());
    paintContent(g, contentArea.getWidth(), contentArea.getHeight());
}

}  // namespace kiv::toolkit
