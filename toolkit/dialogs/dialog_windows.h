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

class NameAndPasswordContentComponent : public juce::Component {
public:
    NameAndPasswordContentComponent(const juce::String& title, const juce::String& nameLabel,
                                    const juce::String& passwordLabel, const juce::String& name,
                                    const juce::String& password, const juce::String& toggleText,
                                    const juce::String& cancelText, const juce::String& confirmText, bool toggleState);
    ~NameAndPasswordContentComponent() override;

    void resized() override;

    juce::Label title_label, name_label, password_label;
    juce::TextEditor name_field, password_field;
    juce::ToggleButton toggle;
    juce::TextButton cancel_button, confirm_button;

    // What the fields held when the dialog was confirmed.
    juce::String confirmed_name, confirmed_password;
    bool confirmed_toggle = false;

private:
    void finish(int result);
};

// Ends the modal loop of the dialog window holding the component.
void end_dialog(juce::Component& inside, int result);

}  // namespace kiv::toolkit
