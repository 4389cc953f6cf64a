/*
 * Runs content in modal dialog windows and provides a name-and-password form to use as such
 * content. The form copies its texts into the caller's variables as they change, so those must
 * outlive it and be connected before the loop starts. Its buttons, Return and Escape end the loop
 * through the enclosing dialog window, and the number they pass, 1 to confirm or 0 to cancel, is
 * what the blocking call returns.
 */
#include "dialogs/dialog_windows.h"

namespace kiv::toolkit {

void end_dialog(juce::Component& inside, int result)
{
    // Searches upwards through the parents, so the content needs no pointer to its window; outside
    // a dialog window nothing happens.
    if (auto* window = inside.findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState(result);
}

NativeDialogWindow::NativeDialogWindow(const juce::String& title, juce::Colour background, bool escapeCloses)
    : juce::DialogWindow(title, background, escapeCloses, true)
{
    setUsingNativeTitleBar(true);
}

void NativeDialogWindow::closeButtonPressed()
{
    exitModalState(0);
    setVisible(false);
}

int NativeDialogWindow::showModalDialog(const juce::String& title, juce::Component* content,
                                        juce::Component* centreAround, juce::Colour background, bool escapeCloses,
                                        bool resizable, bool cornerResizer)
{
    NativeDialogWindow window(title, background, escapeCloses);
    // The window takes its size from the content, so the content must be sized before this call,
    // and centring has to follow because it uses the window's size.
    window.setContentNonOwned(content, true);
    window.centreAroundComponent(centreAround, window.getWidth(), window.getHeight());
    window.setResizable(resizable, cornerResizer);
    window.setVisible(true);
    const int result = window.runModalLoop();
    // The caller still owns the content, so it is detached before the window goes out of scope.
    window.clearContentComponent();
    return result;
}

NameAndPasswordContentComponent::NameAndPasswordContentComponent(
    const juce::String& message, const juce::String& nameLabel, const juce::String& passwordLabel,
    const juce::String& name, const juce::String& password, const juce::String& rememberText,
    const juce::String& cancelText, const juce::String& confirmText, bool rememberOn)
    : title_label({}, message), name_label({}, nameLabel), password_label({}, passwordLabel),
      password_field("password", static_cast<juce::juce_wchar>(0x2022)), toggle(rememberText),
      cancel_button(cancelText), confirm_button(confirmText)
{
    toggle.setToggleState(rememberOn, juce::dontSendNotification);
    name_field.setText(name, true);
    password_field.setText(password, true);
    for (juce::TextEditor* field : {&name_field, &password_field})
        field->addListener(this);
    for (juce::Button* button : {static_cast<juce::Button*>(&toggle), static_cast<juce::Button*>(&cancel_button),
                                 static_cast<juce::Button*>(&confirm_button)})
        button->addListener(this);
    for (juce::Component* c : {static_cast<juce::Component*>(&title_label), static_cast<juce::Component*>(&name_label),
                               static_cast<juce::Component*>(&password_label),
                               static_cast<juce::Component*>(&name_field),
                               static_cast<juce::Component*>(&password_field),
                               static_cast<juce::Component*>(&cancel_button),
                               static_cast<juce::Component*>(&confirm_button)})
        addAndMakeVisible(c);
    // With no text the toggle stays out of the form and can't be clicked.
    if (rememberText.isNotEmpty())
        addAndMakeVisible(toggle);
}

NameAndPasswordContentComponent::~NameAndPasswordContentComponent()
{
    // The fields' copies of the password go with the dialog.
    password_field.clear();
}

void NameAndPasswordContentComponent::set_results(juce::String* name, juce::String* password, char* remember)
{
    name_result = name;
    password_result = password;
    remember_result = remember;
    // Copies the starting texts at once, since a user who confirms without typing triggers no
    // change. The remember variable isn't filled here but on a toggle click, so the caller must
    // give it a starting value that matches the toggle.
    textEditorTextChanged(name_field);
    textEditorTextChanged(password_field);
}

void NameAndPasswordContentComponent::buttonClicked(juce::Button* button)
{
    if (button == &toggle) {
        if (remember_result != nullptr)
            *remember_result = toggle.getToggleState() ? 1 : 0;
    } else {
        end_dialog(*this, button == &confirm_button ? 1 : 0);
    }
}

void NameAndPasswordContentComponent::textEditorTextChanged(juce::TextEditor& editor)
{
    // The constructor gives only the password field this component name; changing it there alone
    // would send the password to name_result.
    juce::String* result = editor.getName() == "password" ? password_result : name_result;
    if (result != nullptr)
        *result = editor.getText();
}

void NameAndPasswordContentComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    end_dialog(*this, 1);
}

void NameAndPasswordContentComponent::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    end_dialog(*this, 0);
}

void NameAndPasswordContentComponent::resized()
{
    title_label.setBounds(50, 24, getWidth() - 100, 46);
    // Right-aligned against the fields: the labels end at x = 175.
    for (auto [label, y] : {std::pair{&name_label, 75}, std::pair{&password_label, 105}}) {
        // A text 60 pixels wide gets x = 110 and width 65, the extra 5 being the left border, and
        // so ends at 175, 5 pixels before the fields.
        const int w = label->getFont().getStringWidth(label->getText());
        label->setJustificationType(juce::Justification::centredRight);
        label->setBorderSize({1, 5, 1, 0});
        label->setBounds(170 - w, y, w + 5, 25);
    }
    name_field.setBounds(180, 75, 230, 25);
    password_field.setBounds(180, 105, 230, 25);
    toggle.setBounds(108, 140, 300, 18);
    // These positions are fixed: the fields reach x = 410 and the buttons y = 203, so smaller
    // content would cut them off.
    cancel_button.setBounds(237, 180, 79, 23);
    confirm_button.setBounds(330, 180, 79, 23);
}

}  // namespace kiv::toolkit
