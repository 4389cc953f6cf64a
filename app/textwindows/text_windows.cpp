#include "textwindows/text_windows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <utility>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jdialog.h"
#include "kiv/jed.h"
#include "kiv/jloadbang.h"
#include "kiv/jpatcher.h"
#include "kiv/jpatchercontroller.h"
#include "kiv/jpatchercontroller_edits.h"
#include "kiv/jaccess.h"
#include "kiv/jviews.h"
#include "kiv/jwind_list.h"
#include "kiv/object.h"
#include "kiv/objectnew.h"
#include "kiv/quittask.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/systemclip.h"
#include "kiv/translate.h"
#include "menus/jmenu.h"
#include "prefs/preference_defaults.h"
#include "shell/dropload.h"
#include "templates/templates.h"

using kiv::objects::as_method;

namespace kiv::app {
namespace {

constexpr t_atom_long kPatcherText = 2;
constexpr t_atom_long kPatcherJson = 4;
constexpr t_atom_long kText = 1;
constexpr t_atom_long kImage = 8;
// The standard paste's insert flags.
constexpr t_atom_long kPasteMode = 83;

struct t_textwindows {
    object ob;
};

kivclass* s_receiver_class = nullptr;
object* s_receiver = nullptr;

// The documents New From Clipboard made, each with a watcher telling whether it was freed since:
// the ones left are freed when the program quits.
std::vector<std::pair<object*, t_objectdeletionwatcher*>>& made_documents()
{
    static std::vector<std::pair<object*, t_objectdeletionwatcher*>> made;
    return made;
}

void free_made_documents(void*)
{
    auto& made = made_documents();
    while (!made.empty()) {
        const auto [document, watcher] = made.back();
        made.pop_back();
        if (!watcher || !objectdeletionwatcher_wasobjectdeleted(watcher))
            object_free(document);
        if (watcher)
            object_free(watcher);
    }
}

void keep(object* document)
{
    if (made_documents().empty())
        quittask_install(&free_made_documents, nullptr);
    made_documents().emplace_back(document, objectdeletionwatcher_new(document));
}

t_atom_long preference_with_loadbang_on_paste(const char* name)
{
    if (name && std::strcmp(name, "loadbangonpaste") == 0)
        return 1;
    return preference_current_long(name);
}

// An untitled patcher holding the clipboard's patcher data, unlocked and dirty.
void new_patcher_from_clipboard()
{
    auto* p = templates_loaddefault(gensym("box"));
    if (!p)
        p = static_cast<t_jpatcher*>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!p)
        return;
    keep(&p->ob);
    // Named before its view is made: the window takes its title from it.
    object_attr_setsym(p, gensym("name"), jwind_nextuntitled());
    if (!jpatcher_get_firstview(&p->ob))
        jpatcher_makeview(p, nullptr);
    auto* controller = reinterpret_cast<t_jpatchercontroller*>(p->controller);
    if (controller) {
        jpatchercontroller_begintransaction_localized(controller, gensym("New From Clipboard"));
        jpatchercontroller_setpreferencereader(&preference_with_loadbang_on_paste);
        atom mode;
        atom_setlong(&mode, kPasteMode);
        atom rv;
        object_method_typed(controller, gensym("paste"), 1, &mode, &rv);
        jpatchercontroller_setpreferencereader(&preference_current_long);
        jpatchercontroller_endtransaction(controller);
    }
    object_attr_setchar(p, gensym("locked"), 0);
    object_method(p, gensym("vis"));
    object_attr_setchar(p, gensym("dirty"), 1);
}

// "newfrom" of the clipboard class: a new document from what the clipboard holds.
void clipboard_newfrom(object* clipboard)
{
    loadbang_clearqueue();
    const auto types = reinterpret_cast<t_atom_long>(object_method(clipboard, gensym("datatypes")));
    if (types & (kPatcherText | kPatcherJson)) {
        new_patcher_from_clipboard();
        return;
    }
    if (!(types & kText))
        return;
    // An image alone reads as empty text: nothing opens for it.
    size_t length = 0;
    if ((types & kImage) && (systemclip_gettext(&length, nullptr), length == 0))
        return;
    object* editor = textwindows_newtext();
    if (!editor)
        return;
    atom rv;
    object_method_typed(editor, gensym("paste"), 0, nullptr, &rv);
}

void textwindows_newfromclipboard(t_textwindows*)
{
    textwindows_newfromclipboard_now();
}

// The question for unsaved text when the external editor is chosen.
long ask_about_unsaved_text(bool* remember)
{
    juce::AlertWindow w(str_tr("The contents are unsaved. Would you like to save them now?"),
                        str_tr("Only files on disk can be opened using the external editor"),
                        juce::MessageBoxIconType::QuestionIcon);
    juce::ToggleButton box(str_tr("Remember this choice and don't show this dialog again."));
    // The alert writes a custom component's name above it: the box's text alone says it.
    box.setName({});
    box.setSize(420, 24);
    w.addCustomComponent(&box);
    w.addButton(str_tr("Yes"), 1, juce::KeyPress(juce::KeyPress::returnKey));
    w.addButton(str_tr("No"), 2);
    w.addButton(str_tr("Cancel"), 0, juce::KeyPress(juce::KeyPress::escapeKey));
    const int answer = w.runModalLoop();
    *remember = box.getToggleState();
    return answer;
}

void free_receiver(void*)
{
    if (!s_receiver)
        return;
    gensym("textwindows")->binding = nullptr;
    object_free(s_receiver);
    s_receiver = nullptr;
}

void set_command_text(symbol* command, const char* text)
{
    jmenu_command_settext(command, text);
}

// The File menu's Save in a text window: the editor's own "windsave" command.
void* text_window_save(object* editor, symbol*, void*, void*, void*)
{
    return object_handlecommand(editor, gensym("windsave"), nullptr, nullptr, nullptr);
}

t_atom_long text_window_can_save(object*, symbol*)
{
    return 1;
}

// The menus' "save" reaches a text window's editor, which offers it to its owner first.
void add_save_command()
{
    static kivclass* added_to = nullptr;
    kivclass* jed = class_findbyname(gensym("nobox"), gensym("jed"));
    if (!jed || jed == added_to)
        return;
    added_to = jed;
    class_addcommand(jed, as_method(&text_window_save), as_method(&text_window_can_save),
                     class_method(jed, gensym("windsave")), "save");
}

}  // namespace

object* textwindows_newtext()
{
    object* editor = jed_new(nullptr, 0);
    if (!editor)
        return nullptr;
    keep(editor);
    object_attr_setsym(editor, gensym("title"), jwind_nextuntitled());
    return editor;
}

void textwindows_newfromclipboard_now()
{
    if (object* clip = static_cast<object*>(object_new(gensym("nobox"), gensym("clipboard")))) {
        object_method(clip, gensym("newfrom"));
        object_free(clip);
    }
}

void install_text_windows()
{
    if (kivclass* clip = class_findbyname(gensym("nobox"), gensym("clipboard")))
        class_addmethod(clip, as_method(&clipboard_newfrom), "newfrom", atomtype_cant, 0);
    // A kernel started again in the same process has lost the class and the receiver.
    if (!s_receiver_class || class_findbyname(gensym("nobox"), gensym("textwindows")) != s_receiver_class) {
        s_receiver_class = class_new("textwindows", nullptr, nullptr, sizeof(t_textwindows), nullptr, 0);
        class_addmethod(s_receiver_class, as_method(&textwindows_newfromclipboard), "newfromclipboard", atomtype_gimme, 0);
        class_register(gensym("nobox"), s_receiver_class);
        s_receiver = nullptr;
    }
    if (!s_receiver) {
        s_receiver = static_cast<object*>(object_alloc(s_receiver_class));
        gensym("textwindows")->binding = s_receiver;
        quittask_install(&free_receiver, nullptr);
    }
    add_save_command();
    kiv::controls::JedExternalEditorShell shell;
    shell.use_external_editor = [] { return preference_current_long("useexternaleditor") != 0; };
    shell.ask = &ask_about_unsaved_text;
    shell.in_dropload = [] { return loader_in_dropload() != 0; };
    kiv::controls::jed_set_external_editor_shell(std::move(shell));
    kiv::controls::jed_set_command_text = &set_command_text;
    kiv::controls::jed_standalone_made = &keep;
}

}  // namespace kiv::app
