/*
 * Paints a rounded field with a focus ring, a magnifying glass and a clear button around a child
 * text editor. The editor has a transparent background and sits between the two symbols, for which
 * resized keeps room at the sides. The outer component listens to its own editor, so that the
 * clear button shows only while there is text. An optional kind of editor takes the keyboard focus
 * only after a click.
 */
#include "kiv/clearable_text_editor.h"

#include <cmath>

#include "kiv/jcolor.h"
#include "kiv/symbol.h"
#include "widgets/widget_theme.h"

namespace kiv::controls {

void UnfocusedTextEditor::mouseDown(const juce::MouseEvent& e)
{
    if (!hasKeyboardFocus(true)) {
        // The wish for focus has to be on before the grab, because JUCE does not give focus to a
        // component that does not want it.
        setWantsKeyboardFocus(true);
        grabKeyboardFocus();
    }
    juce::TextEditor::mouseDown(e);
}

void UnfocusedTextEditor::focusLost(FocusChangeType cause)
{
    // Switched off again, so the editor stays out of keyboard focus until the next click.
    setWantsKeyboardFocus(false);
    juce::TextEditor::focusLost(cause);
}

ClearableTextEditor::ClearableTextEditor(bool unfocused)
{
    if (unfocused) {
        editor_ = std::make_unique<UnfocusedTextEditor>();
        editor_->setWantsKeyboardFocus(false);
    } else {
        editor_ = std::make_unique<juce::TextEditor>();
    }
    // Lets the rounded background painted by the outer component show through.
    editor_->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    // Gives the colour a defined value before the theme lookup writes to it.
    highlight_ = juce::Colours::transparentBlack;
    jcolor_getjucecolor(gensym("standardappletexthilite"), highlight_);
    editor_->setColour(juce::TextEditor::highlightColourId, highlight_);
    editor_->addListener(this);
    editor_->setPopupMenuEnabled(false);
    editor_->setIndents(5, 3);
    editor_->setFont(widgets::system_font(14.0f, juce::Font::plain));
    addAndMakeVisible(*editor_);
}

ClearableTextEditor::~ClearableTextEditor()
{
    editor_->removeListener(this);
}

void ClearableTextEditor::setTextColour(juce::Colour c)
{
    editor_->setColour(juce::TextEditor::textColourId, c);
    editor_->setColour(juce::TextEditor::highlightedTextColourId, c);
    editor_->setColour(juce::CaretComponent::caretColourId, c);
    editor_->setColour(juce::TextEditor::backgroundColourId, c.withAlpha(0.0f));
    // setColour alone affects text entered later; this recolours what is already there.
    editor_->applyColourToAllText(c);
}

// JUCE takes the placeholder's text and colour in one call, so this setter and setEmptyText each
// store their half and pass on both.
void ClearableTextEditor::setEmptyTextColour(juce::Colour c)
{
    placeholderColour_ = c;
    editor_->setTextToShowWhenEmpty(placeholder_, placeholderColour_);
}

void ClearableTextEditor::setEmptyText(const juce::String& text)
{
    placeholder_ = text;
    editor_->setTextToShowWhenEmpty(placeholder_, placeholderColour_);
}

void ClearableTextEditor::setHighlightBackgroundColour(juce::Colour c)
{
    highlight_ = c;
    editor_->setColour(juce::TextEditor::highlightColourId, c);
}

void ClearableTextEditor::setHasClearButton(bool on)
{
    hasClear_ = on;
    // Counted afresh because text changes are ignored while the button is off.
    hasText_ = on && editor_->getTotalNumChars() > 0;
    repaint();
}

juce::Rectangle<int> ClearableTextEditor::clearArea() const
{
    const int mid = getHeight() / 2;
    // At 200 by 22 this is the square from (182, 5) to (194, 17), the same one that paint fills
    // with the circle.
    return {getWidth() - 18, mid - 6, 12, 12};
}

void ClearableTextEditor::mouseDown(const juce::MouseEvent& e)
{
    pressed_ = clearArea().contains(e.getPosition());
}

void ClearableTextEditor::mouseUp(const juce::MouseEvent& e)
{
    // Press and release must both fall on the button, so dragging away cancels. Passing true
    // reports the change to listeners, which also hides the button.
    if (pressed_ && clearArea().contains(e.getPosition()))
        editor_->setText({}, true);
    pressed_ = false;
}

void ClearableTextEditor::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    // At 200 by 22 the candidates are 80 and 9, so the radius is 9.
    const float corner = float(std::min(std::lround(0.4 * w), std::lround(0.4 * h)));
    const juce::Rectangle<float> box(2.0f, 2.0f, float(w - 4), float(h - 4));
    g.setColour(background_);
    g.fillRoundedRectangle(box, corner);
    if (editor_->hasKeyboardFocus(false)) {
        g.setColour(highlight_);
        g.drawRoundedRectangle(box, corner, 2.5f);
    }
    if (hasGlass_) {
        const float y0 = float(h / 2 - 6);
        g.setColour(glass_);
        g.drawEllipse(7.0f, y0 + 1, 8.0f, 8.0f, 2.0f);
        g.drawLine(14.0f, y0 + 8, 18.0f, y0 + 12, 2.0f);
    }
    if (hasClear_ && hasText_) {
        const float cx = float(w - 12), cy = float(h / 2);
        g.setColour(pressed_ ? glass_.darker(0.4f) : glass_);
        g.fillEllipse(float(w - 18), cy - 6, 12.0f, 12.0f);
        g.setColour(background_);
        g.drawLine(cx - 3, cy - 3, cx + 3, cy + 3, 1.0f);
        g.drawLine(cx - 3, cy + 3, cx + 3, cy - 3, 1.0f);
    }
}

void ClearableTextEditor::resized()
{
    const int w = getWidth();
    const int left = hasGlass_ ? std::min(w, 18) : 0;
    // The sides never take more than the width: at 30, the left gets 18, the right the remaining
    // 12 and the editor 0, not a negative width.
    const int right = hasClear_ ? std::min(w - left, 18) : 0;
    editor_->setBounds(left, 0, w - left - right, getHeight());
}

void ClearableTextEditor::textEditorTextChanged(juce::TextEditor&)
{
    if (!hasClear_)
        return;
    const bool now = editor_->getTotalNumChars() > 0;
    // Repaints only on a change between empty and filled, not at every keystroke.
    if (now != hasText_) {
        hasText_ = now;
        repaint();
    }
}

}  // namespace kiv::controls
