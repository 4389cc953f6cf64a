// Speech bubbles on the desktop.
#include "assist/bubble.h"

#include <algorithm>
#include <cmath>

#include "kiv/fades.h"

namespace kiv::patcherview {

MyBubbleContentComponent::MyBubbleContentComponent()
{
    setInterceptsMouseClicks(false, false);
    setAlwaysOnTop(true);
}

// Also switches painting from a flat fill in the top colour to a gradient.
void MyBubbleContentComponent::setColours(juce::Colour t, juce::Colour b, juce::Colour o)
{
    top = t, bottom = b, outline = o;
    gradient = true;
}

// JUCE calls this while placing the bubble. The indicator adds 13 pixels, its size of 9 and a gap
// of 4, so text 80 wide without margins gives 93. The height ignores the indicator.
void MyBubbleContentComponent::getContentSize(int& width, int& height)
{
    int w = 0, h = 0;
    getBubbleContentSize(w, h);
    if (indicator)
        w += static_cast<int>(ActivityIndicator::size) + 4;
    width = std::max(w + hMargin, minWidth);
    height = h + vMargin;
}

void MyBubbleContentComponent::paintContent(juce::Graphics& g, int width, int height)
{
    if (!drawSelf)
        return;
    if (indicator) {
        const float d = ActivityIndicator::size;
        const juce::Rectangle<float> dot(hMargin / 2.0f, (height - d) / 2.0f, d, d);
        g.setColour(indicator->fill);
        g.fillEllipse(dot);
        if (indicator->outline) {
            g.setColour(indicator->ring);
            g.drawEllipse(dot, 2.5f);
        }
        // Shifts the content past the dot and takes the same 13 pixels off the width that
        // getContentSize added; the two must stay in step.
        g.addTransform(juce::AffineTransform::translation(d + 4, 0));
        width -= static_cast<int>(d) + 4;
    }
    paintBubbleContent(g, width, height);
}

void MyBubbleContentComponent::paint(juce::Graphics& g)
{
    if (!drawSelf)
        return;
    // Insets by at least one pixel so that the outline's stroke is not cut off at the window's
    // edge.
    const auto area = getLocalBounds().toFloat().reduced(std::max(outlineMargin, 1.0f));
    if (gradient)
        g.setGradientFill(juce::ColourGradient(top, 0, area.getY(), bottom, 0, area.getBottom(), false));
    else
        g.setColour(top);
    g.fillRoundedRectangle(area, round);
    g.setColour(outline);
    g.drawRoundedRectangle(area, round, 1.0f);
    const auto inner = area.reduced(round / 2).toNearestInt();
    // Restores the origin and the indicator's shift once the content is painted.
    juce::Graphics::ScopedSaveState state(g);
    g.setOrigin(inner.getPosition());
    paintContent(g, inner.getWidth(), inner.getHeight());
}

// The text must be laid out before this call, as placing the bubble asks for its content size.
void MyBubbleContentComponent::placeAt(juce::Rectangle<int> target)
{
    setAllowedPlacement(side < 0 ? left : side > 0 ? (right | above | below) : (left | right | above | below));
    kiv::toolkit::place_bubble(*this, target, 4, showArrow ? 6 : 0);
}

void MyBubbleContentComponent::addToDesktopOnce(int flags)
{
    if (isOnDesktop())
        return;
    addToDesktop(flags);
    // A bubble that ignores the mouse lets the pointer stay in the window under it: shown under
    // the pointer, it would otherwise take the pointer out of the view that showed it.
    if ((flags & juce::ComponentPeer::windowIgnoresMouseClicks) != 0)
        if (auto* peer = getPeer())
            peer->setWindowIsTransparentToHitTest(true);
}

void MyBubbleContentComponent::reveal()
{
    if (fadeInMs > 0) {
        // Made transparent before it becomes visible, otherwise it would flash at full opacity
        // before fading in.
        setAlpha(0.0f);
        setVisible(true);
        juce::Desktop::getInstance().getAnimator().fadeIn(this, fadeInMs);
    } else {
        setAlpha(1.0f);
        setVisible(true);
    }
    if (displayMs > 0)
        expiry.startTimer(displayMs);
}

// The bubble may be deleted before this returns, so callers must not touch it afterwards. The
// animation is cancelled first, or a fade in still running would work against the fade out.
void MyBubbleContentComponent::fadeOutAndDelete()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    if (fadeOutMs <= 0 || !isVisible()) {
        delete this;
        return;
    }
    fadeStart = juce::Time::getMillisecondCounterHiRes();
    // Reuses the display timer, replacing any countdown still running; fadeStart tells the
    // callback which of the two jobs it has.
    expiry.startTimer(20);
}

// While fadeStart is negative, a tick means the display time is over and starts the fade. After
// that each tick sets the opacity from the elapsed time: 50 ms into a fade of 200 gives 0.75.
void MyBubbleContentComponent::Expiry::timerCallback()
{
    if (bubble.fadeStart < 0) {
        stopTimer();
        bubble.fadeOutAndDelete();
        return;
    }
    const double done = (juce::Time::getMillisecondCounterHiRes() - bubble.fadeStart) / bubble.fadeOutMs;
    if (done >= 1.0) {
        // This timer is a member of the bubble and dies with it, so nothing may be used after the
        // delete.
        delete &bubble;
        return;
    }
    bubble.setAlpha(static_cast<float>(1.0 - done));
}

// Bubbles that finished fading have null safe pointers, and deleting null does nothing.
FadingBubbles::~FadingBubbles()
{
    for (auto& b : fading)
        delete b.getComponent();
}

void FadingBubbles::release(MyBubbleContentComponent* bubble)
{
    if (!bubble)
        return;
    std::erase_if(fading, [](const auto& b) { return b == nullptr; });
    // Stored before the fade starts, because fadeOutAndDelete may delete the bubble at once; the
    // entry then turns null and is dropped by a later release.
    fading.emplace_back(bubble);
    bubble->fadeOutAndDelete();
}

MyBubbleMessageComponent::MyBubbleMessageComponent() = default;

// Wraps at 400 pixels. Font and colour are taken now, so changing them later needs another call.
void MyBubbleMessageComponent::updateTextLayout(const juce::String& t)
{
    text = t;
    juce::AttributedString s(text);
    s.setFont(font);
    s.setColour(textColour);
    layout.createLayout(s, maxTextWidth);
    repaint();
}

void MyBubbleMessageComponent::showAt(juce::Rectangle<int> target, const juce::String& t)
{
    updateTextLayout(t);
    placeAt(target);
    reveal();
}

void MyBubbleMessageComponent::showAt(int x, int y, juce::Rectangle<int> avoid, const juce::String& t)
{
    updateTextLayout(t);
    // Beside the box, level with the point.
    placeAt(juce::Rectangle<int>(avoid.getX(), y - 1, std::max(avoid.getWidth(), x - avoid.getX() + 1), 2));
    reveal();
}

void MyBubbleMessageComponent::getBubbleContentSize(int& width, int& height)
{
    // Rounded up, so 80.3 becomes 81 and the text still fits.
    width = static_cast<int>(std::ceil(layout.getWidth()));
    height = static_cast<int>(std::ceil(layout.getHeight()));
}

void MyBubbleMessageComponent::paintBubbleContent(juce::Graphics& g, int width, int height)
{
    layout.draw(g, juce::Rectangle<float>(hMargin / 2.0f, vMargin / 2.0f, static_cast<float>(width),
                                          static_cast<float>(height)));
}

}  // namespace kiv::patcherview
