// The search-style text field: a rounded box around a one-line text editor, with an optional
// magnifying glass on the left, an optional clear button on the right, a placeholder text and a
// focus ring. Users listen to the inner editor for text changes, Return and Escape. The
// click-to-focus variant takes the keyboard focus only from a click, never by tabbing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kiv::controls {

class ClearableTextEditor;

// Implemented by the field's users; the field stores one and never calls it.
class ClearableTextEditorListener {
public:
    virtual ~ClearableTextEditorListener() = default;
    virtual void clearButtonClicked(ClearableTextEditor*) {}
    virtual void searchMenuItemChosen(ClearableTextEditor*, int) {}
};

// A text editor that wants the keyboard focus only from a click, until it loses it again.
class UnfocusedTextEditor : public juce::TextEditor {
public:
    UnfocusedTextEditor() = default;
    ~UnfocusedTextEditor() override = default;
    void mouseDown(const juce::MouseEvent& e) override;
    void focusLost(FocusChangeType cause) override;
};

class ClearableTextEditor : public juce::Component, public juce::TextEditor::Listener {
public:
    // true: the inner editor is an UnfocusedTextEditor.
    explicit ClearableTextEditor(bool unfocused);
    ~ClearableTextEditor() override;

    juce::TextEditor* getEditor() { return editor_.get(); }

    void setTextColour(juce::Colour c);
    void setEmptyTextColour(juce::Colour c);
    void setEmptyText(const juce::String& text);
    void setHighlightBackgroundColour(juce::Colour c);
    void setBackgroundColour(juce::Colour c) { background_ = c; }
    juce::Colour getBackgroundColour() const { return background_; }
    // Also the clear button's circle.
    void setMagnifyingGlassColour(juce::Colour c) { glass_ = c; }
    void setHasClearButton(bool on);
    void setHasMagnifyingGlass(bool on) { hasGlass_ = on; }
    void addClearableTextEditorListener(ClearableTextEditorListener* l) { listener_ = l; }

    bool hasClearButton() const { return hasClear_; }
    bool hasMagnifyingGlass() const { return hasGlass_; }
    // Whether the clear button shows: kept only while the clear button is on.
    bool hasText() const { return hasText_; }
    bool isClearButtonPressed() const { return pressed_; }
    ClearableTextEditorListener* getListener() const { return listener_; }
    // Where a press and release empty the field.
    juce::Rectangle<int> clearArea() const;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void focusOfChildComponentChanged(FocusChangeType) override { repaint(); }
    void resized() override;
    void textEditorTextChanged(juce::TextEditor&) override;
    void textEditorReturnKeyPressed(juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed(juce::TextEditor&) override {}
    void textEditorFocusLost(juce::TextEditor&) override {}

private:
    std::unique_ptr<juce::TextEditor> editor_;
    ClearableTextEditorListener* listener_ = nullptr;
    bool hasClear_ = false;
    bool hasText_ = false;
    bool hasGlass_ = false;
    juce::Colour background_ = juce::Colours::white;
    juce::Colour glass_;
    juce::Colour placeholderColour_ = juce::Colours::black.brighter(0.75f);
    juce::Colour highlight_;
    bool pressed_ = false;
    juce::String placeholder_;
};

}  // namespace kiv::controls
