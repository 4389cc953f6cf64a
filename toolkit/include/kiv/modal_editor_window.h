/*
 * Splits the dialog into an outer window, which watches component movement to stay beside its
 * owner, and an inner component, which holds the controls and receives their button and key
 * callbacks. Text enters through the constructor and leaves through getEditorText, so the caller
 * must read it before destroying the window.
 */
#pragma once
// A small modal window beside a component for editing a long text: a description, a multi-line
// editor, OK and Cancel. The caller runs its modal loop (1 OK, 0 Cancel) and reads the text.
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

class ModalEditorComponent : public juce::Component,
                             private juce::Button::Listener,
                             private juce::TextEditor::Listener {
public:
    // No field keeps returnKeyIsOK, so it can only take effect during construction.
    ModalEditorComponent(juce::Component* window, const juce::String& text, const juce::String& description,
                         bool returnKeyIsOK);
    ~ModalEditorComponent() override;

    void resized() override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;

    juce::TextEditor& editor() { return textEditor; }
    juce::TextButton& okButton() { return ok; }
    juce::TextButton& cancelButton() { return cancel; }

private:
    void buttonClicked(juce::Button* b) override;
    // JUCE calls this only when the editor does not take Return as a new line.
    void textEditorReturnKeyPressed(juce::TextEditor&) override;
    void textEditorEscapeKeyPressed(juce::TextEditor&) override;

    juce::TextEditor textEditor;
    juce::TextButton ok;
    juce::TextButton cancel;
    juce::Label description;
    juce::Component* window;
    // Kept as a field because mouseDown and each later mouseDrag arrive as separate calls.
    juce::Point<int> windowAtDown;
};

class ModalEditorWindow : public juce::ResizableWindow, private juce::ComponentMovementWatcher {
public:
    static constexpr int kWidth = 418;
    static constexpr int kHeight = 260;

    ModalEditorWindow(juce::Component* owner, const juce::String& text, const juce::String& description,
                      bool returnKeyIsOK);
    ~ModalEditorWindow() override;

    void getEditorText(juce::String& out);
    // Dereferences body unchecked, so it must be set by then.
    ModalEditorComponent& content() { return *body; }

private:
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    // Pure virtual in ComponentMovementWatcher, so an empty body is still required.
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void placeBesideOwner();

    juce::Component* owner;
    ModalEditorComponent* body;
};

}  // namespace kiv::toolkit
