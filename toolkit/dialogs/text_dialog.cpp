/*
 * Asks a question in a blocking JUCE alert and hands the answer back through plain C pointers. The
 * flags decide which field, check box and buttons are added before the modal loop starts. When the
 * loop ends, the check box state and the text are read while the window still exists, and the text
 * leaves as a newly allocated block. Text typed in a secure field is wiped after that copy.
 */
#include "dialogs/text_dialog.h"

#include <cstring>

#include "kiv/sysmem.h"
#include "kiv/juce_text.h"
#include "kiv/translate.h"

namespace kiv::toolkit {

namespace {

juce::String utf8(const char* text)
{
    return kiv::utf8_string(text != nullptr ? text : "");
}

char* new_text_block(const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    const size_t length = std::strlen(bytes);
    // A failed allocation gives null, so the dialog can return 1 with *textout null.
    char* block = sysmem_newptr(static_cast<t_ptr_uint>(length + 1));
    if (block != nullptr)
        std::memcpy(block, bytes, length + 1);
    return block;
}

// A button title in the interface's language.
juce::String title(const char* text)
{
    return utf8(str_tr(text));
}

}  // namespace

void wipe_string(juce::String& text)
{
    // Writes straight into the string's buffer, which JUCE shares between copies, so another copy
    // would be zeroed too.
    if (text.isNotEmpty())
        std::memset(const_cast<char*>(text.toRawUTF8()), 0, std::strlen(text.toRawUTF8()));
}

long run_text_dialog(const char* message, const char* text, const char* togglelabel, long flags, char** textout,
                     char* toggle)
{
    const bool with_field = (flags & text_dialog_no_field) == 0;
    juce::AlertWindow window({}, utf8(message), juce::MessageBoxIconType::NoIcon);
    if (with_field) {
        window.addTextEditor("text", utf8(text), {},
                             (flags & text_dialog_secure) != 0);
    } else if (text != nullptr && text[0] != '\0') {
        window.addTextBlock(utf8(text));
    }
    std::unique_ptr<juce::ToggleButton> check;
    if ((flags & text_dialog_toggle) != 0) {
        check = std::make_unique<juce::ToggleButton>(utf8(togglelabel));
        check->setToggleState(toggle != nullptr && *toggle != 0, juce::dontSendNotification);
        check->setSize(300, 24);
        window.addCustomComponent(check.get());
    }
    const juce::KeyPress enter(juce::KeyPress::returnKey);
    const juce::KeyPress escape(juce::KeyPress::escapeKey);
    if ((flags & (text_dialog_yes_no | text_dialog_yes_no_only)) != 0) {
        window.addButton(title("Yes"), 1, enter);
        window.addButton(title("No"), 2);
    } else {
        window.addButton(title("OK"), 1, enter);
    }
    if ((flags & (text_dialog_no_cancel | text_dialog_yes_no_only)) == 0)
        window.addButton(title("Cancel"), 0, escape);

    const int result = window.runModalLoop();
    // The alert does not own the check box, so it is taken out before check deletes it. The toggle
    // is written back even after Cancel.
    if (check != nullptr) {
        if (toggle != nullptr)
            *toggle = check->getToggleState() ? 1 : 0;
        window.removeCustomComponent(0);
    }
    // "No" returns 2 and leaves *textout unwritten, as Cancel does.
    if (result == 1 && with_field && textout != nullptr) {
        juce::String typed = window.getTextEditorContents("text");
        *textout = new_text_block(typed);
        if ((flags & text_dialog_secure) != 0)
            wipe_string(typed);
    }
    return result == 1 || result == 2 ? result : 0;
}

}  // namespace kiv::toolkit
