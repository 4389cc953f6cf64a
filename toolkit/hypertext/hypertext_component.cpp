/*
 * Shows text made of plain runs and clickable links, optionally inside a viewport. The append
 * methods add to one attributed string and note each link's character range in it; relayout turns
 * the string into lines, and painting and hit testing read those lines. Appending and clearing
 * don't lay the text out again, so relayout must run before the change shows and before link
 * ranges match the lines. It runs on a change of size or justification and on each setBorder.
 * Mouse events look up the link under the pointer, and a completed click goes to the listeners.
 */
#include "kiv/hypertext.h"

#include <algorithm>

namespace kiv::toolkit {
namespace {

bool is_space(juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// These characters follow the preceding word without a blank. An opening parenthesis is not among
// them, so a run that starts with one is set apart.
bool is_punctuation(juce::juce_wchar c)
{
    return juce::String(":;\"'.,)!?/><&=").containsChar(c);
}

}  // namespace

HypertextComponent::HypertextComponent(juce::Viewport* viewport)
    : juce::Component("hypertext")
    , viewport_(viewport)
{
    text_.setWordWrap(juce::AttributedString::byWord);
    text_.setJustification(juce::Justification::left);
    text_.setLineSpacing(0.0f);
}

HypertextComponent::~HypertextComponent() = default;

// Null and repeated listeners are ignored, so one click reaches a listener once. Listeners are not
// owned.
void HypertextComponent::addLinkListener(Listener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void HypertextComponent::removeLinkListener(Listener* listener)
{
    std::erase(listeners_, listener);
}

// Settles the blank between two runs. "Hello" and "world" get one, appended here and not part of
// the result; "Hello " and " world" lose the second one; "Hello" and " ," become "Hello,". An
// empty result leaves last_char_ alone, so the next run is still judged by the last real
// character.
juce::String HypertextComponent::join(const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    const juce::String trimmed = text.trimCharactersAtStart(" ");
    juce::String result;
    if (last_char_ == 0 || is_space(last_char_)) {
        result = trimmed;
    } else if (trimmed.isNotEmpty() && is_punctuation(trimmed[0])) {
        result = trimmed;
    } else {
        result = text;
        if (text.isNotEmpty() && !is_space(text[0]) && !is_punctuation(text[0]))
            text_.append(" ", font, colour);
    }
    if (result.isNotEmpty())
        last_char_ = result.getLastCharacter();
    return result;
}

void HypertextComponent::appendText(const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    text_.append(join(text, font, colour), font, colour);
}

void HypertextComponent::appendLink(const juce::String& text, const juce::String& target,
                                    const juce::String& tooltip, const juce::Font& font, juce::Colour colour)
{
    // Must come before the length is taken, because join may append a blank. After "See", the link
    // "docs" gets its blank at 3 and the range 4 to 7, both ends included.
    const juce::String shown = join(text, font, colour);
    // The link is where it is appended: a search for its text could find the same words in plain
    // text before it.
    const int first = text_.getText().length();
    text_.append(shown, font, colour);
    // A link of no text would take the clicks of the run before it.
    if (shown.isEmpty())
        return;
    auto link = std::make_unique<Link>();
    link->text = text;
    link->target = target;
    link->tooltip = tooltip;
    link->first = first;
    link->last = first + shown.length() - 1;
    links_.push_back(std::move(link));
}

void HypertextComponent::clear()
{
    text_.clear();
    // Points into links_, so it is cleared before the links are freed.
    pressed_ = nullptr;
    links_.clear();
    last_char_ = 0;
}

void HypertextComponent::setBorder(int x, int y)
{
    border_x_ = x;
    border_y_ = y;
    relayout();
}

void HypertextComponent::setJustification(int justification)
{
    if (justification == justification_)
        return;
    justification_ = justification;
    relayout();
}

// With a viewport the component sizes itself. Text too tall for the view is laid out again,
// narrower by the scroll bar: a view 300 wide with borders of 10 and a bar of 12 gives 280 first,
// then 268 in a component 288 wide. A changed size calls resized and so this method again; the
// second round finds the same size and ends there.
void HypertextComponent::relayout()
{
    text_.setJustification(juce::Justification(justification_));
    const int width = viewport_ ? viewport_->getWidth() : getWidth();
    layout_.createLayout(text_, static_cast<float>(width - 2 * border_x_));
    if (viewport_) {
        const int text_height = static_cast<int>(std::ceil(layout_.getHeight()));
        if (2 * border_y_ + text_height > viewport_->getHeight()) {
            const int bar = viewport_->getScrollBarThickness();
            layout_.createLayout(text_, static_cast<float>(width - 2 * border_x_ - bar));
            setSize(viewport_->getWidth() - bar, 2 * border_y_ + static_cast<int>(std::ceil(layout_.getHeight())));
        } else {
            setSize(viewport_->getWidth(), 2 * border_y_ + text_height);
        }
    }
    repaint();
}

// Where the text's top-left corner is drawn: within the width inside the borders, as the
// justification places the laid-out text.
juce::Point<float> HypertextComponent::textOrigin() const
{
    // At least as wide as the layout, so that centred or right-hand text wider than the component
    // doesn't start left of the border.
    const juce::Rectangle<float> inside(static_cast<float>(border_x_), static_cast<float>(border_y_),
                                        std::max(layout_.getWidth(), static_cast<float>(getWidth() - 2 * border_x_)),
                                        layout_.getHeight());
    const juce::Justification horizontal(justification_ & juce::Justification::horizontallyJustified
                                             ? juce::Justification::left
                                             : justification_ & (juce::Justification::left | juce::Justification::right |
                                                                 juce::Justification::horizontallyCentred));
    return horizontal.appliedToRectangle(juce::Rectangle<float>(layout_.getWidth(), layout_.getHeight()), inside)
        .getPosition();
}

void HypertextComponent::paint(juce::Graphics& g)
{
    const juce::Point<float> origin = textOrigin();
    // The area is exactly as large as the layout, so drawing starts at the same origin that linkAt
    // measures from.
    layout_.draw(g, juce::Rectangle<float>(origin.x, origin.y, layout_.getWidth(), layout_.getHeight()));
}

void HypertextComponent::resized()
{
    relayout();
}

// The horizontal extent, from the line's origin, of the link's glyphs in the run; empty when none
// of them is in it. The layout gives no glyph to blanks, so the n-th glyph of a run is its n-th
// character that is not blank; the extent then covers the blanks between a link's words.
juce::Range<float> HypertextComponent::linkExtent(const juce::TextLayout::Run& run, const Link& link,
                                                  juce::CharPointer_UTF32 text)
{
    juce::Range<float> extent;
    // The run's end is exclusive while the link's last character is inclusive, hence the different
    // comparisons.
    if (run.stringRange.getEnd() <= link.first || run.stringRange.getStart() > link.last)
        return extent;
    bool found = false;
    int glyph = 0;
    for (int c = run.stringRange.getStart(); c < run.stringRange.getEnd() && glyph < run.glyphs.size(); ++c) {
        if (juce::CharacterFunctions::isWhitespace(text[c]))
            continue;
        // Characters outside the link must use up their glyph too, or the later ones would be
        // matched with the wrong glyph.
        const auto& g = run.glyphs.getReference(glyph++);
        if (c < link.first || c > link.last)
            continue;
        const juce::Range<float> own(g.anchor.x, g.anchor.x + g.width);
        extent = found ? extent.getUnionWith(own) : own;
        found = true;
    }
    return extent;
}

// Only the first line containing the position is searched. Glyph positions count from the line's
// origin, so both that and the text's origin are taken off x.
const HypertextComponent::Link* HypertextComponent::linkAt(juce::Point<float> position) const
{
    const juce::Point<float> border = textOrigin();
    for (int i = 0; i < layout_.getNumLines(); ++i) {
        const juce::TextLayout::Line& line = layout_.getLine(i);
        if (!line.getLineBounds().translated(border.x, border.y).contains(position))
            continue;
        // Kept in a local because the UTF-32 pointer refers to this string's memory.
        const juce::String text = text_.getText();
        const auto utf32 = text.toUTF32();
        const float x = position.x - line.lineOrigin.x - border.x;
        for (const auto& link : links_)
            for (const auto* run : line.runs)
                if (linkExtent(*run, *link, utf32).contains(x))
                    return link.get();
        return nullptr;
    }
    return nullptr;
}

void HypertextComponent::mouseDown(const juce::MouseEvent& e)
{
    if (const Link* link = linkAt(e.position)) {
        pressed_ = link;
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }
    setTooltip({});
}

// A click counts only when pressed and released on the same link.
void HypertextComponent::mouseUp(const juce::MouseEvent& e)
{
    const Link* link = linkAt(e.position);
    if (link && link == pressed_) {
        // A listener may clear the text, change the listeners or delete this component. The target
        // and the list are therefore copied, each listener is checked again before its call, and
        // nothing of the component is touched once it is gone.
        const juce::String target = link->target;
        juce::Component::SafePointer<HypertextComponent> alive(this);
        const std::vector<Listener*> listeners = listeners_;
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it) {
            if (std::find(listeners_.begin(), listeners_.end(), *it) == listeners_.end())
                continue;
            (*it)->linkClicked(this, target);
            if (!alive)
                return;
        }
    }
    pressed_ = nullptr;
}

void HypertextComponent::mouseMove(const juce::MouseEvent& e)
{
    const Link* link = linkAt(e.position);
    if (link) {
        if (link->tooltip.isNotEmpty())
            setTooltip(link->tooltip);
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
        // A link without a tooltip still gets the hand cursor, but goes on to the end, where the
        // tooltip of an earlier link is cleared.
        if (link->tooltip.isNotEmpty())
            return;
    } else {
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    setTooltip({});
}

}  // namespace kiv::toolkit
