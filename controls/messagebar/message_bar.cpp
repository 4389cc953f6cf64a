/*
 * Shows a one-line message bar with an optional title, link, "don't show again" check box and
 * close button. setMessage fills or empties the bar, and the geometry helpers then derive every
 * position from the measured text. Painting and mouse handling share those helpers and the
 * pressed_ and over_ flags, so the drawn close button follows the mouse. Clicks leave through
 * notify, which is prepared for listeners that change the list or delete the bar.
 */
#include "kiv/message_bar.h"

#include <algorithm>

#include "kiv/juce_text.h"
#include "kiv/small_widgets.h"
#include "kiv/translate.h"

namespace kiv::controls {
namespace {

// Limits only what is drawn and measured; className_ and message_ keep the full text.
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
}

MessageBarComponent::~MessageBarComponent() = default;

// Returns true if the bar was emptied, because the message is empty or its id is suppressed, and
// false if a message is shown. dontShowKey receives the id's name, or an empty string when there
// is no id. Without an isSuppressed function no message is held back.
bool MessageBarComponent::setMessage(const juce::String& className, const juce::String& message,
                                     const juce::String& linkText, const juce::String& hyperlink,
                                     symbol* dontShowId, juce::String& dontShowKey, const juce::String& checkBoxText)
{
    const bool suppressed = dontShowId && isSuppressed && isSuppressed(dontShowId);
    if (message.isEmpty() || suppressed) {
        className_.clear();
        message_.clear();
        shownTitle_.clear();
        shown_.clear();
        link_.reset();
        setDontShowAgain(nullptr, {});
        dontShowKey.clear();
        repaint();
        return true;
    }
    className_ = className;
    message_ = message;
    shownTitle_ = shown_part(className);
    shown_ = shown_part(message);
    setDontShowAgain(dontShowId, checkBoxText);
    dontShowKey = dontShowId ? kiv::utf8_string(dontShowId->name) : juce::String();
    link_.reset();
    // Either string is enough for a link. If the link text is empty, the address is shown in its
    // place.
    if (linkText.isNotEmpty() || hyperlink.isNotEmpty()) {
        link_ = std::make_unique<Link>(*this, shown_part(linkText.isNotEmpty() ? linkText : hyperlink),
                                       juce::URL(hyperlink));
        link_->setTooltip(shown_part(hyperlink));
        addAndMakeVisible(*link_);
    }
    // The bar's size is unchanged, but the link and check box are placed by the width of the new
    // text.
    resized();
    repaint();
    return false;
}

// A check box made for an id stays as it is while later messages keep an id.
void MessageBarComponent::setDontShowAgain(symbol* id, const juce::String& text)
{
    // Stored even when the existing box is kept, because the box's click handler reads it.
    dontShowId_ = id;
    if (!id) {
        dontShow_.reset();
        return;
    }
    if (dontShow_)
        return;
    const juce::String label = text.isNotEmpty() ? text : kiv::utf8_string(str_tr("Don't show again"));
    auto box = std::make_unique<CheckBoxToggleButton>(label);
    box->font = bar_font();
    box->colourName = gensym("inspector_disabled_text");
    // Reads the id at the time of the click, so a box kept from an earlier message reports the id
    // of the latest one.
    box->onClick = [this] {
        if (dontShowId_ && suppress && dontShow_)
            suppress(dontShowId_, dontShow_->getToggleState() ? 1 : 0);
    };
    dontShow_ = std::move(box);
    addAndMakeVisible(*dontShow_);
    resized();
}

// The clickable area is a square as wide as the bar is high, larger than the circle drawn inside
// it.
juce::Rectangle<int> MessageBarComponent::closeButtonSquare() const
{
    return {getWidth() - getHeight(), 0, getHeight(), getHeight()};
}

// Centres a circle of 12 vertically and leaves the same gap on the right: in a bar 24 high, y is 6
// and x is the width minus 18. While held down under the mouse it moves by one pixel both ways.
juce::Rectangle<float> MessageBarComponent::closeButtonCircle() const
{
    const float y = static_cast<float>(getHeight()) * 0.5f - 6.0f;
    const float x = static_cast<float>(getWidth()) - (y + 12.0f);
    const float shift = pressed_ && over_ ? 1.0f : 0.0f;
    return {x + shift, y + shift, 12.0f, 12.0f};
}

// The room for the message, from the end of the title to the close button or the visible check
// box, whichever is further left. The width never falls below 0, and paint skips an empty box.
juce::Rectangle<int> MessageBarComponent::messageBox() const
{
    const juce::Font font = bar_font();
    const int left = (shownTitle_.isEmpty() ? 0 : font.getStringWidth(shownTitle_) + font.getStringWidth(":")) + 16;
    int right = getWidth() - kMessageEndGap;
    if (dontShow_ && dontShow_->isVisible())
        right = std::min(right, dontShow_->getX() - 4);
    return {left, 0, std::max(0, right - left), getHeight()};
}

// The width of the title and message together, not of the link. It is capped at the bar's width
// minus 36, and resized places the link 30 to the right of it.
int MessageBarComponent::hyperLinkWidth() const
{
    const juce::Font font = bar_font();
    int w = font.getStringWidth(shown_);
    if (shownTitle_.isNotEmpty())
        w += font.getStringWidth(shownTitle_) + font.getStringWidth(":");
    return std::min(w, getWidth() - 36);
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
    // The cross consists of two diagonals in a square of 6, set 3 in from the circle's edge. It is
    // built from the circle's position, so it moves along when pressed.
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    const float x = circle.getX() + 3, y = circle.getY() + 3;
    g.drawLine(x, y, x + 6, y + 6, 1.5f);
    g.drawLine(x + 6, y, x, y + 6, 1.5f);
    g.setColour(juce::Colour(182, 186, 192));
    g.fillRect(0, h - 1, w, 1);
}

void MessageBarComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const juce::Font font = bar_font();
    if (link_) {
        const juce::Font underlined = font.withStyle(juce::Font::underlined);
        if (auto* k = dynamic_cast<juce::HyperlinkButton*>(link_.get()))
            k->setFont(underlined, false, juce::Justification::centred);
        link_->setBounds(hyperLinkWidth() + 30, 0, underlined.getStringWidth(link_->getButtonText()) + 3, h);
    }
    if (dontShow_) {
        const int c = font.getStringWidth(dontShow_->getButtonText()) + static_cast<int>(font.getHeight() - 1 + 8);
        // The left edge of the close circle, by the same sum as closeButtonCircle, including the
        // shift while pressed.
        const int closeLeft = w - static_cast<int>(h * 0.5 - 6 + 12) + (pressed_ && over_ ? 1 : 0);
        dontShow_->setBounds(closeLeft - c - 12, 0, c, h);
        const int needed = c + (shownTitle_.isEmpty() ? 0 : font.getStringWidth(shownTitle_) + font.getStringWidth(":")) +
                           font.getStringWidth(shown_) + 12 + 36;
        // The box is hidden when it would crowd the text. With no title, a message 200 wide and a
        // box 120 wide, 368 are needed: a bar 400 wide shows the box, one 360 wide hides it.
        dontShow_->setVisible(w > needed);
    }
}

void MessageBarComponent::mouseDown(const juce::MouseEvent& e)
{
    if (message_.isEmpty())
        return;
    // Left of the close square the click is reported at once, on press. Inside the square it only
    // arms the button, and mouseUp decides.
    if (e.x < getWidth() - getHeight()) {
        notify([](MessageBarComponentListener& l, MessageBarComponent* b) { l.messageBarClicked(b); });
        return;
    }
    pressed_ = over_ = true;
    repaint();
}

// Follows a press that began on the close button. Leaving the square releases the drawn button and
// coming back presses it again; repainting happens only on a change.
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
    // The flags are reset before listeners are told, since one of them may delete the bar; nothing
    // of the bar is used after that call.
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
    // Last added first. A listener may free the bar or remove other listeners.
    juce::Component::SafePointer<MessageBarComponent> self(this);
    // A copy, so listeners may change the list during the round. One added meanwhile is told next
    // time, and one removed is skipped by the check below. That check tests self first, because
    // listeners_ is gone once the bar is deleted.
    const std::vector<MessageBarComponentListener*> told(listeners_.begin(), listeners_.end());
    for (auto it = told.rbegin(); it != told.rend(); ++it)
        if (self && listeners_.contains(*it))
            call(**it, this);
}

}  // namespace kiv::controls
