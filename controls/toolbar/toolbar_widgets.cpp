#include "toolbar/toolbar_widgets.h"

#include "toolbar/toolbar_control.h"

namespace kiv::controls::toolbar {

void CheckBoxToggleButton::paintButton(juce::Graphics& g, bool, bool)
{
    const float h = float(getHeight());
    const float box = std::min(12.0f, h - 2);
    const juce::Colour text = textColourName.isEmpty() ? juce::Colours::white : theme(textColourName.toRawUTF8());
    juce::Rectangle<float> r(1, (h - box) / 2, box, box);
    g.setColour(text);
    g.drawRoundedRectangle(r, 2, 1);
    if (getToggleState())
        g.fillRoundedRectangle(r.reduced(3), 1);
    g.setFont(font);
    g.drawText(getButtonText(), int(box) + 6, 0, getWidth() - int(box) - 6, getHeight(),
               juce::Justification::centredLeft, true);
}

int CheckBoxToggleButton::idealWidth()
{
    return int(font.getStringWidthFloat(getButtonText())) + 20;
}

ClearableTextEditor::ClearableTextEditor(bool clearButton)
{
    addAndMakeVisible(editor_);
    editor_.setIndents(18, 3);
    if (clearButton) {
        clear_ = std::make_unique<juce::TextButton>(juce::String::charToString(juce::juce_wchar(0x00d7)));
        clear_->setWantsKeyboardFocus(false);
        clear_->onClick = [this] {
            editor_.clear();
            if (clearListener_)
                clearListener_->clearableTextEditorCleared(*this);
        };
        addAndMakeVisible(*clear_);
    }
}

void ClearableTextEditor::resized()
{
    auto r = getLocalBounds();
    if (clear_)
        clear_->setBounds(r.removeFromRight(r.getHeight()));
    editor_.setBounds(r.withRight(getWidth()));
    if (clear_)
        clear_->toFront(false);
}

void ClearableTextEditor::paint(juce::Graphics&) {}

void ClearableTextEditor::paintOverChildren(juce::Graphics& g)
{
    // The magnifying glass in the editor's left indent.
    const float cy = getHeight() / 2.0f - 1;
    g.setColour(glass_);
    g.drawEllipse(5, cy - 4, 8, 8, 1.5f);
    g.drawLine(11.5f, cy + 2.5f, 15, cy + 6, 1.5f);
}

void ClearableTextEditor::setColours(juce::Colour background, juce::Colour text, juce::Colour highlight,
                                     juce::Colour placeholder)
{
    editor_.setColour(juce::TextEditor::backgroundColourId, background);
    editor_.setColour(juce::TextEditor::textColourId, text);
    editor_.setColour(juce::TextEditor::highlightColourId, highlight);
    editor_.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    glass_ = text;
    placeholderColour_ = placeholder;
    editor_.setTextToShowWhenEmpty(placeholder_, placeholderColour_);
    editor_.applyColourToAllText(text);
    repaint();
}

void ClearableTextEditor::setPlaceholder(const juce::String& text)
{
    placeholder_ = text;
    editor_.setTextToShowWhenEmpty(placeholder_, placeholderColour_);
}

}  // namespace kiv::controls::toolbar
