// Small widgets of toolbar controls: a check box whose text colour is a theme colour, and a text
// field with a magnifying glass and a clear button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::controls::toolbar {

class CheckBoxToggleButton : public juce::ToggleButton {
public:
    explicit CheckBoxToggleButton(const juce::String& text) : juce::ToggleButton(text) {}
    void paintButton(juce::Graphics& g, bool over, bool down) override;
    juce::String textColourName;
    juce::Font font;
    int idealWidth();
};

class ClearableTextEditor;

class ClearableTextEditorListener {
public:
    virtual ~ClearableTextEditorListener() = default;
    virtual void clearableTextEditorCleared(ClearableTextEditor& editor) = 0;
};

class ClearableTextEditor : public juce::Component {
public:
    // With clearButton, a button at the right empties the text.
    explicit ClearableTextEditor(bool clearButton);
    void resized() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void setColours(juce::Colour background, juce::Colour text, juce::Colour highlight, juce::Colour placeholder);
    void setPlaceholder(const juce::String& text);
    void addClearListener(ClearableTextEditorListener* l) { clearListener_ = l; }
    juce::TextEditor& getEditor() { return editor_; }
    juce::Button* getClearButton() { return clear_.get(); }

private:
    juce::TextEditor editor_;
    std::unique_ptr<juce::TextButton> clear_;
    ClearableTextEditorListener* clearListener_ = nullptr;
    juce::Colour glass_, placeholderColour_;
    juce::String placeholder_;
};

}  // namespace kiv::controls::toolbar
