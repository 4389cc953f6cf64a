/*
 * Shows hypertext inside a JUCE component, with an optional viewport around it, and passes link
 * clicks to an owner object. The component owns both the text and the viewport. A click arrives
 * through the link listener and leaves as an "action" message carrying the link's target.
 */
#include "kiv/markup.h"

#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::controls {

MarkupComponent::MarkupComponent(object* owner, bool withViewport)
    : owner_(owner)
{
    if (withViewport) {
        viewport_ = std::make_unique<juce::Viewport>();
        viewport_->setWantsKeyboardFocus(false);
        addAndMakeVisible(viewport_.get());
        text_ = std::make_unique<kiv::toolkit::HypertextComponent>(viewport_.get());
        viewport_->setViewedComponent(text_.get(), false);
    } else {
        text_ = std::make_unique<kiv::toolkit::HypertextComponent>();
        addAndMakeVisible(text_.get());
    }
    text_->addLinkListener(this);
}

MarkupComponent::~MarkupComponent()
{
    // The listener goes while the text still exists. The viewport then lets go of the text without
    // deleting it, since text_ owns it.
    text_->removeLinkListener(this);
    if (viewport_)
        viewport_->setViewedComponent(nullptr, false);
    viewport_.reset();
    text_.reset();
}

void MarkupComponent::setBorderSize(int n)
{
    border_ = n;
    text_->setBorder(n, n);
    // The component's own size has not changed, so JUCE would not call this by itself, and the new
    // border needs a fresh layout.
    resized();
    repaint();
}

void MarkupComponent::paint(juce::Graphics& g)
{
    g.fillAll(background_);
}

void MarkupComponent::resized()
{
    if (viewport_)
        viewport_->setBounds(getLocalBounds());
    text_->setBounds(getLocalBounds());
    text_->relayout();
}

void MarkupComponent::linkClicked(kiv::toolkit::HypertextComponent*, const juce::String& target)
{
    if (owner_)
        object_method(owner_, gensym("action"), const_cast<char*>(target.toRawUTF8()));
}

}  // namespace kiv::controls
