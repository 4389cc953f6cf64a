#include "kiv/message_bar.h"
#include "kiv/juce_text.h"

namespace kiv::controls {
namespace {

juce::String shown_part(const juce::String& text)
{
    return text.substring(0, MessageBarComponent::maxShownLength);
}

}  // namespace

// A link that tells the bar's listeners instead of opening its address.
class MessageBarComponent::Link : public juce::HyperlinkButton {
public:
    Link(MessageBarComponent& bar, const juce::String& text, const juce::URL& url)
        : juce::HyperlinkButton(text, url), bar_(bar)
    {
    }
    void clicked() override { bar_.notify([this](MessageBarComponentListener& l, MessageBarComponent* b) {
        l.messageBarLinkButtonClicked(b, this);
    }); }

private:
    MessageBarComponent& bar_;
};

MessageBarComponent::MessageBarComponent()
{
    setSize(400, barHeight);
    clear_.onClick = [this] {
        notify([](MessageBarComponentListener& l, MessageBarComponent* b) { l.messageBarClearButtonClicked(b); });
    };
    dontShow_.onClick = [this] {
        if (dontShowId_ && suppress)
            suppress(dontShowId_);
        clear_.triggerClick();
    };
    addAndMakeVisible(clear_);
    addChildComponent(dontShow_);
}

MessageBarComponent::~MessageBarComponent() = default;

bool MessageBarComponent::setMessage(const juce::String& className, const juce::String& message,
                                     const juce::String& linkText, const juce::String& hyperlink,
                                     symbol* dontShowId, juce::String& dontShowKey)
{
    link_.reset();
    const bool suppressed = dontShowId && isSuppressed && isSuppressed(dontShowId);
    if (message.isEmpty() || suppressed) {
        className_.clear();
        message_.clear();
        shown_.clear();
        dontShowId_ = nullptr;
        dontShow_.setVisible(false);
        repaint();
        return true;
    }
    className_ = className;
    message_ = message;
    shown_ = shown_part(className.isEmpty() ? message : className + ": " + message);
    dontShowId_ = dontShowId;
    dontShowKey = dontShowId ? kiv::utf8_string(dontShowId->name) : juce::String();
    dontShow_.setVisible(dontShowId != nullptr);
    if (linkText.isNotEmpty() || hyperlink.isNotEmpty()) {
        link_ = std::make_unique<Link>(*this, shown_part(linkText.isNotEmpty() ? linkText : hyperlink),
                                       juce::URL(hyperlink));
        link_->setTooltip(shown_part(hyperlink));
        addAndMakeVisible(*link_);
    }
    resized();
    repaint();
    return false;
}

void MessageBarComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xfff6d365));
    g.setColour(juce::Colours::black);
    auto text = getLocalBounds().reduced(6, 0);
    if (link_)
        text.setRight(link_->getX() - 4);
    g.drawFittedText(shown_, text, juce::Justification::centredLeft, 1);
}

void MessageBarComponent::resized()
{
    auto area = getLocalBounds().reduced(2);
    clear_.setBounds(area.removeFromRight(area.getHeight()));
    if (dontShow_.isVisible())
        dontShow_.setBounds(area.removeFromRight(120));
    if (link_)
        link_->setBounds(area.removeFromRight(std::min(160, area.getWidth() / 2)));
}

void MessageBarComponent::mouseUp(const juce::MouseEvent& e)
{
    if (message_.isEmpty() || !getLocalBounds().contains(e.getPosition()))
        return;
    notify([](MessageBarComponentListener& l, MessageBarComponent* b) { l.messageBarClicked(b); });
}

void MessageBarComponent::notify(const std::function<void(MessageBarComponentListener&, MessageBarComponent*)>& call)
{
    // A listener may free the bar or remove other listeners.
    juce::Component::SafePointer<MessageBarComponent> self(this);
    for (auto* l : std::vector<MessageBarComponentListener*>(listeners_.begin(), listeners_.end()))
        if (self && listeners_.contains(l))
            call(*l, this);
}

}  // namespace kiv::controls
