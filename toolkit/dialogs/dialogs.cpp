// The dialogs of the plug-in interface and the test mode that suppresses most of them.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dialogs/dialog_windows.h"
#include "dialogs/file_panel_scope.h"
#include "dialogs/text_dialog.h"
#include "kiv/fileformat.h"
#include "kiv/filepanels.h"
#include "kiv/fileref.h"
#include "kiv/jaccess.h"
#include "kiv/jcolor.h"
#include "kiv/jdialog.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "kiv/juce_text.h"

using kiv::toolkit::NameAndPasswordContentComponent;
using kiv::toolkit::NativeDialogWindow;

namespace {

// Nonzero makes the dialogs that test it return at once without opening a window; each function
// picks its own return value for that case.
long test_mode = 0;

// Counts UTF-8 bytes, not characters, and leaves out the closing zero, so a destination buffer
// needs 512 bytes.
constexpr size_t kMaxFieldBytes = 511;

// Copies the text into a buffer of kMaxFieldBytes + 1 bytes, cut at a character boundary.
void copy_field(const juce::String& text, char* out)
{
    const char* bytes = text.toRawUTF8();
    size_t length = std::strlen(bytes);
    if (length > kMaxFieldBytes) {
        length = kMaxFieldBytes;
        // bytes[length] is the first byte to be dropped. While it is a continuation byte
        // (10xxxxxx) the cut lies inside a character and moves back. A three-byte character at 510
        // to 512 takes length from 511 to 510, where the lead byte stops the loop: 510 bytes are
        // copied and the character is left out whole.
        while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(out, bytes, length);
    out[length] = '\0';
}

// The alert colours from the interface colours; they stay on the default look.
void set_alert_colours()
{
    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    juce::Colour c;
    // A failed lookup skips setColour, so the alert keeps the colour it had.
    if (jcolor_getjucecolor(gensym("inspector_background"), c))
        look.setColour(juce::AlertWindow::backgroundColourId, c);
    if (jcolor_getjucecolor(gensym("kivwindow_posttext"), c))
        look.setColour(juce::AlertWindow::textColourId, c);
}

}  // namespace

void jdialog_settestmode(long on)
{
    test_mode = on;
}

long jdialog_gettestmode(void)
{
    return test_mode;
}

// Returns without waiting for an answer. The choice arrives later through callback, as 1 for the
// first button and 0 for the second. context is held as a plain pointer, so it must stay valid
// until then. Test mode is not consulted here.
long jdialog_show2button_async(void* context, const char* title, const char* message, const char* button1,
                               const char* button2, t_jdialog_2button_callback callback, void** dialog)
{
    set_alert_colours();
    auto* done = juce::ModalCallbackFunction::create([context, callback](int result) {
        if (callback != nullptr)
            callback(context, result != 0 ? 1 : 0);
    });
    juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::NoIcon, kiv::utf8_string(title ? title : ""),
                                       kiv::utf8_string(message ? message : ""),
                                       kiv::utf8_string(button1 ? button1 : ""),
                                       kiv::utf8_string(button2 ? button2 : ""), nullptr, done);
    // The launch call does not hand back the box, so the component that is modal right after it is
    // taken. The pointer is borrowed: the box is deleted when it closes.
    if (dialog != nullptr)
        *dialog = juce::Component::getCurrentlyModalComponent();
    return 0;
}

void jdialog_cancel_async(void)
{
    // Boxes closed this way end with result 0, so a pending two-button callback gets the same 0 as
    // for its second button. Other modal JUCE components of the application are cancelled as well.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
}

long jdialog_showtext(const char* message, const char* text, long flags, char** textout)
{
    // *textout is not written in test mode, so a caller that reads it after a 0 must have set it
    // beforehand.
    if (test_mode != 0)
        return 0;
    // The toggle flag is masked out because this entry has neither a label nor a byte for the
    // check box.
    return kiv::toolkit::run_text_dialog(message, text, nullptr, flags & ~kiv::toolkit::text_dialog_toggle, textout,
                                         nullptr);
}

long jdialog_showtext_withtoggle(const char* message, const char* text, const char* togglelabel, long flags,
                                 char** textout, char* toggle)
{
    if (test_mode != 0)
        return 0;
    // A label switches the check box on; with a null label the caller's own flag bit still counts.
    if (togglelabel != nullptr)
        flags |= kiv::toolkit::text_dialog_toggle;
    return kiv::toolkit::run_text_dialog(message, text, togglelabel, flags, textout, toggle);
}

long jdialog_boxeditorwindow(object* box, object* view, const char* label, const char* text, long flags,
                             char** textout)
{
    (void)label;
    (void)text;
    (void)flags;
    (void)textout;
    if (test_mode != 0 || box == nullptr)
        return -1;
    if (view == nullptr)
        view = jpatcher_get_firstview(jbox_get_patcher(box));
    if (view == nullptr || !zgetfn(view, gensym("patchercomponent")))
        return -1;
    // The patcher component has no box components to edit over yet.
    return -1;
}

namespace {

// The scope below reads this at both ends, so keep the same hook while a panel is up, or the 1 and
// the 0 go to different functions.
void (*s_filepanel_hook)(long up) = nullptr;

}  // namespace

kiv::toolkit::FilePanelScope::FilePanelScope()
{
    if (s_filepanel_hook)
        s_filepanel_hook(1);
}

kiv::toolkit::FilePanelScope::~FilePanelScope()
{
    if (s_filepanel_hook)
        s_filepanel_hook(0);
}

void jdialog_setfilepanelhook(void (*hook)(long up))
{
    s_filepanel_hook = hook;
}

long jdialog_choosefolder(short* path, short defaultpath)
{
    if (test_mode != 0)
        return -1;
    // The scope ends after the returned call has finished, so the hook hears 0 once the panel is
    // done, whatever its result.
    const kiv::toolkit::FilePanelScope panel;
    return cocoa_utils_openfiledialog("", defaultpath, nullptr, path, nullptr, nullptr, 0, 1);
}

long jdialog_getfile_filetypelist(char* name, short* path, t_filetypelist_entry* chosen, const t_filetypelist* list,
                                  short defaultpath, const char*, const char* title)
{
    if (test_mode != 0)
        return -1;
    return cocoa_utils_openfiledialog_filetypelist(title, defaultpath, name, path, chosen, list, 0);
}

long jdialog_savefile_filetypelist(char* name, short* path, t_filetypelist_entry* chosen, const t_filetypelist* list,
                                   short defaultpath, const char* proposed, const char* prompt, const char* message,
                                   long autoextension)
{
    if (test_mode != 0)
        return -1;
    return cocoa_utils_savedialog_filetypelist(nullptr, name, path, chosen, list, defaultpath, proposed, prompt,
                                               message, autoextension);
}

long jdialog_open_dialog_multi(t_linklist** list, short defaultpath, const t_fourcc* types, short count)
{
    constexpr t_fourcc folder = 0x666f6c64;  // 'fold'
    long options = 5;
    // A type list replaces the default 5: the folder type adds 2 and other types add 1. A list
    // with only 'fold' gives 2, and 'fold' with one file type gives 2 | 1 = 3. A null or empty
    // list keeps 5.
    if (types && count > 0) {
        options = 0;
        for (short i = 0; i < count; ++i)
            options |= types[i] == folder ? 2 : 1;
    }
    return cocoa_utils_openmultiplefiledialog("", defaultpath, list, 0, types, count, options);
}

long jdialog_openfile(char* name, short* path, t_fourcc* type, const t_fourcc* types, short ntypes)
{
    // Test mode and a missing output pointer give 1 here, not the -1 of the folder chooser.
    if (jdialog_gettestmode() || !name || !path)
        return 1;
    const kiv::toolkit::FilePanelScope panel;
    return cocoa_utils_openfiledialog(str_tr("Open"), 0, name, path, type, types, ntypes, 0);
}

// name and password are both initial text and output, so a buffer that is given must hold
// zero-terminated text on entry and have room for 512 bytes.
long jdialog_getnameandpasswordandremember(char* name, char* password, char* remember)
{
    NameAndPasswordContentComponent content(
        "enter name and password", "Name:", "Password:", kiv::utf8_string(name != nullptr ? name : ""),
        kiv::utf8_string(password != nullptr ? password : ""), remember != nullptr ? "Remember Me" : "",
        "Cancel", "Connect", remember != nullptr && *remember != 0);
    content.setSize(430, 220);
    juce::String typed_name;
    juce::String typed_password;
    char remembered = remember != nullptr ? *remember : 0;
    // The answers land in these locals first, so a cancelled dialog leaves the caller's buffers as
    // they were.
    content.set_results(&typed_name, &typed_password, &remembered);
    const int result = NativeDialogWindow::showModalDialog({}, &content, nullptr, juce::Colours::white, false, false,
                                                           false);
    if (result != 0) {
        if (name != nullptr)
            copy_field(typed_name, name);
        if (password != nullptr)
            copy_field(typed_password, password);
        if (remember != nullptr)
            *remember = remembered;
    }
    // Must follow the copy to the caller, as it zeroes the characters in place. It also runs after
    // a cancel.
    kiv::toolkit::wipe_string(typed_password);
    return result != 0 ? 1 : 0;
}

long jdialog_getnameandpassword(char* name, char* password)
{
    return jdialog_getnameandpasswordandremember(name, password, nullptr);
}
