// The text editor object's menu commands with their enablers, find next and previous, and line
// selection.
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/command.h"
#include "kiv/jaccess.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "texteditor/jed_object.h"

using kiv::objects::as_method;

namespace kiv::controls::texteditor {
namespace {

// Puts the editor's menu commands into its class and carries them out. One enabler, one handler
// and one dispatcher serve the whole list; the enabler and the handler tell the commands apart by
// name. The dispatcher asks the owner first and falls back to the handler, and the menu's update
// question takes the same route with the enabler as fallback. Both find directions get their
// starting point from one helper, wrap around the text once, and pass the hit to another helper
// that selects it.
constexpr t_atom_long kClipboardText = 1;
constexpr t_atom_long kClipboardJsonPatcher = 4;

bool has_selection(t_jed* x)
{
    return x->textEditor && !code_editor(x).getHighlightedRegion().isEmpty();
}

// The window's reply comes back as a pointer-sized value, so it is read as an integer. Without a
// window the answer is no.
bool window_allows_external(t_jed* x)
{
    return x->window && reinterpret_cast<t_atom_long>(object_method(x->window, gensym("externaleditor_enabled"))) != 0;
}

// Nonzero enables the item. Names with no branch here, such as "selectall" or "find", fall through
// to 1, so they stay enabled even while there is no text editor; the handler then returns early.
t_atom_long enabled(void* xv, symbol* name)
{
    t_jed* x = static_cast<t_jed*>(xv);
    const std::string n = name ? name->name : "";
    if (n == "cut" || n == "copy" || n == "clr")
        return has_selection(x);
    if (n == "paste") {
        const auto types = reinterpret_cast<t_atom_long>(jclipboard_datatypes());
        // One matching bit is enough: types 4 gives 4 & 5 = 4 and enables the item, types 2 gives
        // 2 & 5 = 0 and disables it.
        return (types & (kClipboardText | kClipboardJsonPatcher)) != 0;
    }
    if (n == "showinfinder")
        return window_allows_external(x);
    if (n == "openexternaleditor") {
        // The item's text names the current file, so it is refreshed each time the state is asked
        // for, even if the item ends up disabled. The hook may be unset.
        if (jed_set_command_text)
            jed_set_command_text(name, jed_external_editor_menu_text(x->filename ? x->filename->name : "").c_str());
        return window_allows_external(x);
    }
    if (n == "undo")
        return x->textEditor && x->textEditor->document().getUndoManager().canUndo();
    if (n == "redo")
        return x->textEditor && x->textEditor->document().getUndoManager().canRedo();
    return 1;
}

void show_find(t_jed* x)
{
    if (!x->frame || !x->frame->getFindBar())
        return;
    x->frame->getFindBar()->setVisible(true);
    x->frame->getFindBar()->activateFind(true);
    // The frame is laid out again after the bar's visibility has changed, so that the layout takes
    // the bar into account.
    x->frame->resized();
}

void* handle(void* xv, symbol* name, void*, void*, void*)
{
    t_jed* x = static_cast<t_jed*>(xv);
    if (!x->textEditor)
        return nullptr;
    JedCodeEditorComponent& e = code_editor(x);
    const std::string n = name ? name->name : "";
    if (n == "cut" || n == "clr")
        e.cutToClipboard();
    else if (n == "copy")
        e.copyToClipboard();
    else if (n == "paste")
        e.handle_paste();
    else if (n == "selectall")
        e.setHighlightedRegion(juce::Range<int>(0, x->textEditor->document().getNumCharacters()));
    else if (n == "showinfinder" && x->window)
        object_method(x->window, gensym("showinfinder"));
    else if (n == "openexternaleditor")
        save_then_hand_over(x);
    else if (n == "windsave" && x->window)
        object_method(x->window, gensym("save"));
    else if (n == "windsaveas" && x->window)
        object_method(x->window, gensym("saveas"));
    else if (n == "undo")
        e.undo();
    else if (n == "redo")
        e.redo();
    else if (n == "find")
        show_find(x);
    else if (n == "findnext")
        jed_findnext(x);
    else if (n == "findprev")
        jed_findprev(x);
    // The editor may already be freed here, since "openexternaleditor" can end in closing it;
    // nothing after the chain may touch x.
    return nullptr;
}

// Offers the command to the owner first; the editor's own handler runs when the owner has no
// method for it or leaves the result 0.
t_kiv_err command(t_jed* x, symbol* s, t_atom_long ac, atom* av, atom* rv)
{
    atom result;
    // Starting at 0 makes an owner that sets no result count as not having handled the command.
    atom_setlong(&result, 0);
    if (x->owner && object_getmethod(x->owner, s)) {
        const t_kiv_err err = object_method_typed(x->owner, s, ac, av, &result);
        if (err == 0 && atom_getlong(&result) != 0) {
            if (rv)
                *rv = result;
            return 0;
        }
    }
    object_handlecommand(x, s, reinterpret_cast<void*>(ac), av, rv);
    return 0;
}

// The owner's answer counts only when it sets its handled flag. Otherwise the editor answers
// through its own enabler and claims the command, so the caller sees handled as 1 either way.
t_atom_long updatecommand(t_jed* x, symbol* cmd, t_atom_long* handled)
{
    if (x->owner && object_getmethod(x->owner, gensym("updatecommand"))) {
        t_atom_long owner_handled = 0;
        const auto r = reinterpret_cast<t_atom_long>(object_method(x->owner, gensym("updatecommand"), cmd, &owner_handled));
        if (owner_handled) {
            if (handled)
                *handled = 1;
            return r;
        }
    }
    if (handled)
        *handled = 1;
    return object_commandenabled(x, cmd);
}

void* updatecommand_method(t_jed* x, symbol* cmd, t_atom_long* handled)
{
    return reinterpret_cast<void*>(updatecommand(x, cmd, handled));
}

// A negative position means no match and leaves the selection alone. A hit at 10 of length 3
// selects 10 to 13, and the next forward search then starts at 13.
void select_found(t_jed* x, int at, int length)
{
    if (at < 0)
        return;
    JedCodeEditorComponent& e = code_editor(x);
    e.setHighlightedRegion(juce::Range<int>(at, at + length));
    e.grabKeyboardFocus();
}

juce::String find_text(t_jed* x)
{
    return x->frame && x->frame->getFindBar() ? x->frame->getFindBar()->getFindText() : juce::String();
}

}  // namespace

// The names share the same three functions, so a new command needs its name here, a branch in the
// handler, and one in the enabler unless it is to be enabled at all times.
void add_commands(kivclass* c)
{
    for (const char* name : {"cut", "copy", "paste", "clr", "selectall", "showinfinder", "openexternaleditor",
                             "windsave", "windsaveas", "undo", "redo", "find", "findnext", "findprev"})
        class_addcommand(c, as_method(&handle), as_method(&enabled), as_method(&command), name);
    class_addmethod(c, as_method(&updatecommand_method), "updatecommand", atomtype_cant, 0);
}

// The search text and where the search starts: the selection's end (next) or start
// (previous), else the caret. False when nothing is to be searched.
static bool find_start(t_jed* x, bool forwards, juce::String& needle, int& start)
{
    if (!x->textEditor || !x->frame || !x->frame->getFindBar())
        return false;
    needle = find_text(x);
    if (needle.isEmpty())
        return false;
    JedCodeEditorComponent& e = code_editor(x);
    const juce::Range<int> r = e.getHighlightedRegion();
    // With 10 to 13 selected, forwards starts at 13 and backwards at 10, so repeating a search
    // moves on from the current hit instead of finding it again.
    start = r.isEmpty() ? e.getCaretPos().getPosition() : forwards ? r.getEnd() : r.getStart();
    return true;
}

void jed_findnext(t_jed* x)
{
    juce::String needle;
    int start = 0;
    if (!find_start(x, true, needle, start))
        return;
    const juce::String text = whole_text(x);
    // In "ab ab" with the second "ab" selected the start is 5; nothing follows, so the second
    // search from 0 finds the first one.
    int at = text.indexOfIgnoreCase(start, needle);
    if (at < 0)
        at = text.indexOfIgnoreCase(0, needle);
    select_found(x, at, needle.length());
}

void jed_findprev(t_jed* x)
{
    juce::String needle;
    int start = 0;
    if (!find_start(x, false, needle, start))
        return;
    const juce::String text = whole_text(x);
    // Cutting the text at the start leaves only hits that end at or before it. In "ab ab" with the
    // first "ab" selected nothing remains, and the search of the whole text wraps to position 3.
    int at = text.substring(0, start).lastIndexOfIgnoreCase(needle);
    if (at < 0)
        at = text.lastIndexOfIgnoreCase(needle);
    select_found(x, at, needle.length());
}

void jed_selectline(t_jed* x, t_atom_long line)
{
    if (!x->textEditor)
        return;
    // Lines count from 1 for the caller and from 0 in the document: 3 becomes 2, while 0 and
    // negative numbers select the first line.
    const int index = line > 0 ? static_cast<int>(line - 1) : 0;
    JedCodeEditorComponent& e = code_editor(x);
    juce::CodeDocument& d = x->textEditor->document();
    e.moveCaretTo(juce::CodeDocument::Position(d, index, 0), false);
    // The first move drops the old selection and this one extends from it. The column is clipped
    // to the line's length, so 1000 reaches the end of lines up to that long.
    e.moveCaretTo(juce::CodeDocument::Position(d, index, 1000), true);
    e.scrollToKeepCaretOnScreen();
}

}  // namespace kiv::controls::texteditor

namespace kiv::controls {

std::string jed_external_editor_menu_text(const char* filename)
{
    if (!filename || !filename[0])
        return str_tr("Open with External Editor");
    // The name goes in after translation by plain replacement, so a percent sign in it has no
    // effect. A translation without "%s" is used unchanged.
    std::string text = str_tr("Open %s with External Editor");
    if (const size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, filename);
    if (text.size() > 2047)
        text.resize(2047);
    return text;
}

}  // namespace kiv::controls
