// The windows of the dialogs: a modal dialog window whose close button hides it, and the
// fields of the name-and-password dialog.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

class NativeDialogWindow : public juce::DialogWindow {
public:
    NativeDialogWindow(const juce::String& title, juce::Colour background, bool escapeCloses);
    void closeButtonPressed() override;

    // Runs the content (not owned, sized to fit) in a modal window centred on the component
    // (null: the screen); answers the modal loop's result.
    static int showModalDialog(const juce::String& title, juce::Component* content, juce::Component* centreAround,
                               juce::Colour background, bool escapeCloses, bool resizable, bool cornerResizer);
};

// The fields of the name-and-password dialog. The results point at the caller's variables, which
// follow the fields as they change; Return confirms (1), Escape cancels (0).
class NameAndPasswordContentComponent : public juce::Component,
                                        private juce::Button::Listener,
                                        private juce::TextEditor::Listener {
public:
    NameAndPasswordContentComponent(const juce::String& message, const juce::String& nameLabel,
                                    const juce::String& passwordLabel, const juce::String& name,
                                    const juce::String& password, const juce::String& rememberText,
                                    const juce::String& cancelText, const juce::String& confirmText,
                                    bool rememberOn);
    ~NameAndPasswordContentComponent() override;

    // Points the results at the caller's variables (any may be null) and fills the two texts.
    void set_results(juce::String* name, juce::String* password, char* remember);

    void resized() override;

    juce::Label title_label, name_label, password_label;
    juce::TextEditor name_field, password_field;
    juce::ToggleButton toggle;
    juce::TextButton cancel_button, confirm_button;

private:
    void buttonClicked(juce::Button* button) override;
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;

    juce::String* name_result = nullptr;
    juce::String* password_result = nullptr;
    char* remember_result = nullptr;
};

// Ends the modal loop of the dialog window holding the component.
void end_dialog(juce::Component& inside, int result);

}  // namespace kiv::toolkit
