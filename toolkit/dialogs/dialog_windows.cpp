#include "dialogs/dialog_windows.h"

namespace kiv::toolkit {

void end_dialog(juce::Component& inside, int result)
{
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
    window.setContentNonOwned(content, true);
    window.centreAroundComponent(centreAround, window.getWidth(), window.getHeight());
    window.setResizable(resizable, cornerResizer);
    window.setVisible(true);
    const int result = window.runModalLoop();
    window.clearContentComponent();
    return result;
}

NameAndPasswordContentComponent::NameAndPasswordContentComponent(
    const juce::String& title, const juce::String& nameLabel, const juce::String& passwordLabel,
    const juce::String& name, const juce::String& password, const juce::String& toggleText,
    const juce::String& cancelText, const juce::String& confirmText, bool toggleState)
    : title_label({}, title), name_label({}, nameLabel), password_label({}, passwordLabel), toggle(toggleText),
      cancel_button(cancelText), confirm_button(confirmText)
{
    for (juce::Component* c : {static_cast<juce::Component*>(&title_label), static_cast<juce::Component*>(&name_label),
                               static_cast<juce::Component*>(&password_label),
                               static_cast<juce::Component*>(&name_field),
                               static_cast<juce::Component*>(&password_field),
                               static_cast<juce::Component*>(&cancel_button),
                               static_cast<juce::Component*>(&confirm_button)})
        addAndMakeVisible(c);
    name_field.setText(name, false);
    password_field.setPasswordCharacter(static_cast<juce::juce_wchar>(0x2022));
    password_field.setText(password, false);
    if (toggleText.isNotEmpty()) {
        toggle.setToggleState(toggleState, juce::dontSendNotification);
        addAndMakeVisible(toggle);
    }
    cancel_button.onClick = [this] { finish(0); };
    confirm_button.onClick = [this] { finish(1); };
}

NameAndPasswordContentComponent::~NameAndPasswordContentComponent()
{
    // The fields' copies of the password go with the dialog.
    password_field.clear();
}

void NameAndPasswordContentComponent::finish(int result)
{
    if (result != 0) {
        confirmed_name = name_field.getText();
        confirmed_password = password_field.getText();
        confirmed_toggle = toggle.getToggleState();
    }
    end_dialog(*this, result);
}

void NameAndPasswordContentComponent::resized()
{
    auto area = getLocalBounds().reduced(16);
    title_label.setBounds(area.removeFromTop(28));
    for (auto [label, field] : {std::pair{&name_label, &name_field}, std::pair{&password_label, &password_field}}) {
        auto row = area.removeFromTop(28);
        area.removeFromTop(8);
        label->setBounds(row.removeFromLeft(90));
        field->setBounds(row);
    }
    if (toggle.isVisible())
        toggle.setBounds(area.removeFromTop(28).withTrimmedLeft(90));
    auto buttons = area.removeFromBottom(28);
    confirm_button.setBounds(buttons.removeFromRight(100));
    buttons.removeFromRight(8);
    cancel_button.setBounds(buttons.removeFromRight(100));
}

}  // namespace kiv::toolkit
