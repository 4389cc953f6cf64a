// The dialogs of the plug-in interface and the test mode that suppresses most of them.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dialogs/dialog_windows.h"
#include "dialogs/file_panel_scope.h"
#include "dialogs/text_dialog.h"
#include "kiv/fileformat.h"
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

long test_mode = 0;

constexpr size_t kMaxFieldBytes = 511;

// Copies the text into a buffer of kMaxFieldBytes + 1 bytes, cut at a character boundary.
void copy_field(const juce::String& text, char* out)
{
    const char* bytes = text.toRawUTF8();
    size_t length = std::strlen(bytes);
    if (length > kMaxFieldBytes) {
        length = kMaxFieldBytes;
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
    if (dialog != nullptr)
        *dialog = juce::Component::getCurrentlyModalComponent();
    return 0;
}

void jdialog_cancel_async(void)
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
}

long jdialog_showtext(const char* message, const char* text, long flags, char** textout)
{
    if (test_mode != 0)
        return 0;
    return kiv::toolkit::run_text_dialog(message, text, nullptr, flags & ~kiv::toolkit::text_dialog_toggle, textout,
                                         nullptr);
}

long jdialog_showtext_withtoggle(const char* message, const char* text, const char* togglelabel, long flags,
                                 char** textout, char* toggle)
{
    if (test_mode != 0)
        return 0;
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
    const kiv::toolkit::FilePanelScope panel;
    char start[4096] = "";
    if (path_topathname(defaultpath, "", start) != 0)
        start[0] = '\0';
    juce::FileChooser chooser({}, juce::File(kiv::utf8_string(start)), {}, false);
    if (!chooser.browseForDirectory())
        return 1;
    char name[4096] = "";
    short folder = 0;
    if (path_frompathname(chooser.getResult().getFullPathName().toRawUTF8(), &folder, name) != 0)
        return 1;
    if (path != nullptr)
        *path = folder;
    return 0;
}

namespace {

// The file-name patterns of the types' registered suffixes; empty (any file) for none.
juce::String type_patterns(const t_fourcc* types, short ntypes)
{
    juce::StringArray patterns;
    for (short i = 0; types && i < ntypes; ++i) {
        symbol* suffixes[64];
        long count = 0;
        fileformat_typetosuffix(types[i], suffixes, &count);
        for (long k = 0; k < std::min(count, 64L); ++k)
            if (suffixes[k])
                patterns.addIfNotAlreadyThere("*" + kiv::utf8_string(suffixes[k]->name));
    }
    return patterns.joinIntoString(";");
}

}  // namespace

long jdialog_openfile(char* name, short* path, t_fourcc* type, const t_fourcc* types, short ntypes)
{
    if (jdialog_gettestmode() || !name || !path)
        return 1;
    const kiv::toolkit::FilePanelScope panel;
    juce::FileChooser chooser(juce::String::fromUTF8(str_tr("Open")), {}, type_patterns(types, ntypes), false);
    if (!chooser.browseForFileToOpen())
        return 1;
    char found[MAX_PATH_CHARS] = "";
    short folder = 0;
    if (path_frompathname(chooser.getResult().getFullPathName().toRawUTF8(), &folder, found) != 0)
        return 1;
    std::snprintf(name, MAX_PATH_CHARS, "%s", found);
    *path = folder;
    if (type) {
        char suffix[FILEFORMAT_MAX_SUFFIX] = "";
        fileformat_suffix(found, suffix);
        *type = suffix[0] ? fileformat_suffixtotype(gensym(suffix)) : 0;
    }
    return 0;
}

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
    kiv::toolkit::wipe_string(typed_password);
    return result != 0 ? 1 : 0;
}

long jdialog_getnameandpassword(char* name, char* password)
{
    return jdialog_getnameandpasswordandremember(name, password, nullptr);
}
