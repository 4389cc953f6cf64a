#include "kiv/message_bar.h"

#include <algorithm>

#include "kiv/juce_text.h"
#include "kiv/small_widgets.h"

namespace kiv::controls {
namespace {

juce::String shown_part(const juce::String& text)
{
    return text.substring(0, MessageBarComponent::maxShownLength);
}

juce::Font bar_font()
{
    return juce::Font(14.0f);
}

// The text box of the message ends this far before the bar's right edge, left of the close
// button.
constexpr int kMessageEndGap = 22;

}  // namespace

// A link that opens its address when it is a web page, then tells the bar's listeners.
class MessageBarComponent::Link : public KivHyperlinkButton {
public:
    Link(MessageBarComponent& bar, const juce::String& text, const juce::URL& url)
        : KivHyperlinkButton(text, url), bar_(bar)
    {
    }
    void clicked() override
    {
        KivHyperlinkButton::clicked();
        bar_.notify([this](MessageBarComponentListener& l, MessageBarComponent* b) {
            l.messageBarLinkButtonClicked(b, this);
        });
    }

private:
    MessageBarComponent& bar_;
};

MessageBarComponent::MessageBarComponent()
{
    setSize(400, barHeight);
    dontShow_.onClick = [this] {
        if (dontShowId_ && suppress)
            suppress(dontShowId_);
        notifyClear();
    };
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
        shownTitle_.clear();
        shown_.clear();
        dontShowId_ = nullptr;
        dontShow_.setVisible(false);
        repaint();
        return true;
    }
    className_ = className;
    message_ = message;
    shownTitle_ = shown_part(className);
    shown_ = shown_part(message);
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

juce::Rectangle<int> MessageBarComponent::closeButtonSquare() const
{
    return {getWidth() - getHeight(), 0, getHeight(), getHeight()};
}

juce::Rectangle<float> MessageBarComponent::closeButtonCircle() const
{
    const float y = static_cast<float>(getHeight()) * 0.5f - 6.0f;
    const float x = static_cast<float>(getWidth()) - (y + 12.0f);
    const float shift = pressed_ && over_ ? 1.0f : 0.0f;
    return {x + shift, y + shift, 12.0f, 12.0f};
}

juce::Rectangle<int> MessageBarComponent::messageBox() const
{
    const juce::Font font = bar_font();
    const int left = (shownTitle_.isEmpty() ? 0 : font.getStringWidth(shownTitle_) + font.getStringWidth(":")) + 16;
    int right = getWidth() - kMessageEndGap;
    for (const juce::Component* c : {static_cast<const juce::Component*>(link_.get()),
                                     static_cast<const juce::Component*>(&dontShow_)})
        if (c && c->isVisible())
            right = std::min(right, c->getX() - 4);
    return {left, 0, std::max(0, right - left), getHeight()};
}

void MessageBarComponent::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(255, 242, 182), 0.0f, juce::Colour(250, 231, 147),
                                                     static_cast<float>(h)));
    g.fillAll();
    const juce::Font font = bar_font();
    g.setColour(juce::Colours::black);
    if (shownTitle_.isNotEmpty()) {
        const juce::Font underlined = font.withStyle(juce::Font::underlined);
        g.setFont(underlined);
        g.drawText(shownTitle_, 10, 0, w - h, h, juce::Justification::centredLeft, true);
        g.setFont(font);
        g.drawText(":", 10 + underlined.getStringWidth(shownTitle_), 0, 100, h, juce::Justification::centredLeft, true);
    }
    g.setFont(font);
    if (const juce::Rectangle<int> box = messageBox(); box.getWidth() > 0)
        g.drawText(shown_, box, juce::Justification::centredLeft, true);
    const juce::Rectangle<float> circle = closeButtonCircle();
    g.setColour(juce::Colour(0xff808080));
    g.fillEllipse(circle);
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    const float x = circle.getX() + 3, y = circle.getY() + 3;
    g.drawLine(x, y, x + 6, y + 6, 1.5f);
    g.drawLine(x + 6, y, x, y + 6, 1.5f);
    g.setColour(juce::Colour(182, 186, 192));
    g.fillRect(0, h - 1, w, 1);
}

void MessageBarComponent::resized()
{
    auto area = getLocalBounds().reduced(2);
    area.removeFromRight(getHeight());
    if (dontShow_.isVisible())
        dontShow_.setBounds(area.removeFromRight(120));
    if (link_)
        link_->setBounds(area.removeFromRight(std::min(160, area.getWidth() / 2)));
}

void MessageBarComponent::mouseDown(const juce::MouseEvent& e)
{
    if (message_.isEmpty())
        return;
    if (e.x < getWidth() - getHeight()) {
        notify([](MessageBarComponentListener& l, MessageBarComponent* b) { l.messageBarClicked(b); });
        return;
    }
    pressed_ = over_ = true;
    repaint();
}

void MessageBarComponent::mouseDrag(const juce::MouseEvent& e)
{
    if (!pressed_)
        return;
    const bool over = closeButtonSquare().contains(e.getPosition());
    if (over != over_) {
        over_ = over;
        repaint();
    }
}

void MessageBarComponent::mouseUp(const juce::MouseEvent&)
{
    const bool clear = pressed_ && over_;
    pressed_ = over_ = false;
    repaint();
    if (clear)
        notifyClear();
}

void MessageBarComponent::notifyClear()
{
    notify([](MessageBarComponentListener& l, MessageBarComponent* b) { l.messageBarClearButtonClicked(b); });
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
