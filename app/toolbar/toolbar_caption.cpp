/*
 * Places a caption beside its anchor rectangle, keeps it inside a limit and takes it down once the
 * pointer leaves the anchor. One timer serves two phases: while the bubble is invisible a tick
 * makes it appear, and later ticks compare the pointer with the anchor. Anchor, limit and pointer
 * must therefore share screen coordinates. When the pointer has left, the container hides the
 * caption, which deletes it.
 */
#include "toolbar/toolbar_caption.h"

namespace kiv::app {

ToolbarCaptionComponent* ToolbarCaptionContainer::getCaptionComponent() const
{
    // The cast is unchecked, so the bubble held here must be a ToolbarCaptionComponent.
    return static_cast<ToolbarCaptionComponent*>(captionBubble());
}

juce::Font ToolbarCaptionComponent::font()
{
    return juce::Font(12.0f, juce::Font::bold);
}

ToolbarCaptionComponent::ToolbarCaptionComponent(controls::ToolbarCaptionContainer* container, const juce::String& text,
                                                 juce::Rectangle<int> anchor, int position, juce::Rectangle<int> limit,
                                                 juce::Colour textColour, juce::Colour background, bool sideLines)
    : container_(container), text_(text), anchor_(anchor), position_(position), textColour_(textColour),
      background_(background), sideLines_(sideLines)
{
    setAlwaysOnTop(true);
    setInterceptsMouseClicks(false, false);
    // The extra 14 pixels are the 7 pixel text inset of paint on both sides: a 60 pixel text gives
    // a 74 pixel bubble.
    const int w = font().getStringWidth(text_) + 14;
    juce::Rectangle<int> r(0, 0, w, height);
    switch (position_) {
    case 0: r.setPosition(anchor.getCentreX() - w / 2, anchor.getY() - height); break;
    case 1: r.setPosition(anchor.getCentreX() - w / 2, anchor.getBottom()); break;
    // Centred on the anchor's height: an anchor at y 100 that is 40 high puts the bubble at 100 +
    // (40 - 26) / 2 = 107.
    case 2: r.setPosition(anchor.getRight(), anchor.getY() + (anchor.getHeight() - height) / 2); break;
    default: r.setPosition(anchor.getX() - w, anchor.getY() + (anchor.getHeight() - height) / 2); break;
    }
    // Pushes the bubble back over the edge it crosses: with a limit ending at x 800, a 74 pixel
    // bubble at 750 moves to 726.
    if (r.getX() < limit.getX())
        r.setX(limit.getX());
    else if (r.getRight() > limit.getRight())
        r.setX(limit.getRight() - r.getWidth());
    if (r.getY() < limit.getY())
        r.setY(limit.getY());
    else if (r.getBottom() > limit.getBottom())
        r.setY(limit.getBottom() - r.getHeight());
    setBounds(r);
}

ToolbarCaptionComponent::~ToolbarCaptionComponent()
{
    stopTimer();
    setVisible(false);
}

void ToolbarCaptionComponent::setText(const juce::String& text)
{
    if (text == text_)
        return;
    text_ = text;
    const int w = font().getStringWidth(text_) + 14;
    auto r = getBounds();
    // The edge next to the anchor stays put while the width changes. For position 3 that is the
    // right edge: a bubble at x 100, 74 wide, that grows to 94 moves to x 80.
    if (position_ == 3)
        r = r.withLeft(r.getRight() - w);
    else if (position_ == 2)
        r.setWidth(w);
    else
        r = juce::Rectangle<int>(r.getCentreX() - w / 2, r.getY(), w, height);
    setBounds(r.withHeight(height));
    repaint();
}

void ToolbarCaptionComponent::appear()
{
    setVisible(true);
    addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                 juce::ComponentPeer::windowIgnoresKeyPresses);
}

void ToolbarCaptionComponent::show(bool now)
{
    if (now) {
        appear();
        startTimer(followDelay);
    } else {
        // The bubble stays invisible, which is how timerCallback knows that the first tick must
        // show it.
        startTimer(firstDelay);
    }
}

void ToolbarCaptionComponent::timerCallback()
{
    if (!isVisible()) {
        appear();
        startTimer(followDelay);
        return;
    }
    const auto pointer = s_pointer ? s_pointer()
                                   : juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    if (anchor_.contains(pointer))
        return;
    // Both branches end this object's life, so nothing after them may touch a member.
    if (container_)
        container_->hideCaption();  // deletes this
    else
        delete this;
}

void ToolbarCaptionComponent::paint(juce::Graphics& g)
{
    g.fillAll(background_);
    g.setColour(textColour_);
    g.setFont(font());
    g.drawText(text_, juce::Rectangle<int>(7, 0, getWidth() - 7, getHeight()), juce::Justification::centredLeft, false);
    if (sideLines_) {
        g.setColour(juce::Colours::white);
        g.drawLine(0.f, 0.f, 0.f, float(getHeight()));
        g.drawLine(float(getWidth()), 0.f, float(getWidth()), float(getHeight()));
    }
}

}  // namespace kiv::app

namespace kiv::app {

// The bubble comes back invisible and without a running timer; show starts both.
std::unique_ptr<controls::CaptionBubble> make_toolbar_caption(controls::ToolbarCaptionContainer* container,
                                                              const controls::CaptionRequest& r)
{
    return std::make_unique<ToolbarCaptionComponent>(container, r.text, r.target, r.side, r.limit, r.textColour,
                                                     r.background, r.edges);
}

}  // namespace kiv::app
