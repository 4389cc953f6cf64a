// The text question: an alert with buttons, an optional text field and an optional check box.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kiv::toolkit {

enum TextDialogFlags : long {
    text_dialog_secure = 0x02,     // the text field hides what is typed
    text_dialog_no_field = 0x04,   // the text is shown as informative text
    text_dialog_no_cancel = 0x08,  // no "Cancel" button
    text_dialog_yes_no = 0x10,     // "Yes" and "No" in place of "OK"
    text_dialog_toggle = 0x20,     // a check box titled by the toggle label
    text_dialog_yes_no_only = 0x40 // "Yes" and "No", no "Cancel"
};

// Overwrites the bytes of a string this code holds the only copy of (a typed password).
void wipe_string(juce::String& text);

// 1 for the default button (with a text field, *textout a new kernel block), 2 for "No", 0
// otherwise. The toggle byte, when given, holds the check box's initial and final state.
long run_text_dialog(const char* message, const char* text, const char* togglelabel, long flags, char** textout,
                     char* toggle);

}  // namespace kiv::toolkit
