// The shell services a window object calls, the window factory, and their defaults.
#include <cstring>

#include "dialogs/file_panel_scope.h"
#include "kiv/attr.h"
#include "kiv/jdialog.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "window/jwind_internal.h"
#include "kiv/juce_text.h"
#include "window/jwind_watch.h"

namespace kiv::toolkit {
namespace {

WindowShell& shell()
{
    // Built on first use, so a setter called during another file's static initialisation still
    // finds it constructed.
    static WindowShell s;
    return s;
}

TopLevelWindowFactory& factory()
{
    static TopLevelWindowFactory f;
    return f;
}

bool& no_cancel()
{
    static bool on = false;
    return on;
}

short alert(t_jwind* x, const char* question)
{
    // Test mode answers as Cancel would, without showing a box.
    if (jdialog_gettestmode())
        return 3;
    const bool offer_cancel = !no_cancel_request();
    juce::AlertWindow w("", kiv::utf8_string(question), juce::MessageBoxIconType::QuestionIcon);
    w.addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    if (offer_cancel)
        w.addButton("Cancel", 3, juce::KeyPress(juce::KeyPress::escapeKey));
    w.addButton("Don't Save", 2);
    // Dismissed when the window object goes while it is asked.
    watch_question(x, &w);
    // Other events run inside this loop, so x may be freed before it returns; x must not be used
    // after this point.
    const int answer = w.runModalLoop();
    // Any result but 1 or 2, 0 included, becomes 3, even when no Cancel button was offered.
    return static_cast<short>(answer == 1 || answer == 2 ? answer : 3);
}

bool file_chooser(const SavePanelRequest& request, SavePanelChoice& choice)
{
    if (jdialog_gettestmode())
        return false;
    juce::File start;
    char folder[MAX_PATH_CHARS] = {};
    // With no start folder, or one that cannot be resolved, start remains an empty File.
    if (request.start_folder && path_toabsolutesystempath(request.start_folder, "", folder) == 0)
        start = juce::File(kiv::utf8_string(folder));
    const FilePanelScope panel;
    juce::FileChooser chooser("Save", start.getChildFile(kiv::utf8_string(request.name.c_str())));
    // The true argument makes the chooser ask before an existing file is overwritten.
    if (!chooser.browseForFileToSave(true))
        return false;
    const std::string chosen = chooser.getResult().getFullPathName().toStdString();
    char name[MAX_FILENAME_CHARS] = {};
    short path = 0;
    if (path_frompotentialpathname(chosen.c_str(), &path, name) != 0)
        return false;
    // Written only after the path has been converted, so a false return leaves the caller's choice
    // untouched. The type is the request's default, not derived from the chosen name.
    choice.name = name;
    choice.folder = path;
    choice.type = request.default_type;
    return true;
}

}  // namespace

void set_window_shell(WindowShell s)
{
    shell() = std::move(s);
}

WindowShell current_window_shell()
{
    // Returns a copy, so a caller can keep it, install another shell and put the first one back
    // later.
    return shell();
}

void set_top_level_window_factory(TopLevelWindowFactory f)
{
    factory() = std::move(f);
}

std::unique_ptr<TopLevelWindow> make_top_level_window(t_jwind* wind, object* owner)
{
    // The caller owns the window; the result is null when no factory is set.
    return factory() ? factory()(wind, owner) : nullptr;
}

bool show_save_panel(const SavePanelRequest& request, SavePanelChoice& choice)
{
    return window::save_panel(request, choice);
}

void set_no_cancel_request(bool on)
{
    no_cancel() = on;
}

bool no_cancel_request()
{
    return no_cancel();
}

void watch_question(t_jwind* wind, juce::Component* question)
{
    // Only the innermost watch takes the question. With no FreeWatch on wind nothing is recorded,
    // and the question stays up when the window object goes.
    if (wind && wind->watch)
        wind->watch->showing(question);
}

namespace window {

short advise(t_jwind* x, const char* question)
{
    const short answer = shell().advise ? shell().advise(x, question) : alert(x, question);
    // The request covers a single question. It is reset after the answer because alert reads it
    // while building the box, and it is reset for an installed advise handler too.
    set_no_cancel_request(false);
    return answer;
}

bool save_panel(const SavePanelRequest& request, SavePanelChoice& choice)
{
    // An installed handler replaces the chooser entirely: its false is returned as it is, with no
    // second panel.
    return shell().save_panel ? shell().save_panel(request, choice) : file_chooser(request, choice);
}

void recent_add(const char* name, short folder, t_fourcc type)
{
    // This hook has no default: when it is not set, the call does nothing.
    if (shell().recent_add)
        shell().recent_add(name, folder, type);
}

void recent_save()
{
    if (shell().recent_save)
        shell().recent_save();
}

void forget_target(t_jwind* x)
{
    if (shell().forget_target)
        shell().forget_target(x);
}

void menubar_process(long index)
{
    if (shell().menubar_process)
        shell().menubar_process(index);
}

symbol* external_editor()
{
    return shell().external_editor ? shell().external_editor() : nullptr;
}

bool owner_flag(object* owner, const char* attr)
{
    // A null owner reads as a flag that is off.
    return owner && object_attr_getlong(owner, gensym(attr)) != 0;
}

symbol* owner_symbol(object* owner, const char* attr)
{
    return owner ? object_attr_getsym(owner, gensym(attr)) : nullptr;
}

bool has_text(symbol* s)
{
    return s && s->name && s->name[0];
}

}  // namespace window
}  // namespace kiv::toolkit
