// The dict box's editor window: the dictionary as JSON text in a "jed" editor, parsed back
// when the window saves or closes.
#include <string>

#include "common/method_attr.h"
#include "common/method_cast.h"
#include "dict/dict_box.h"
#include "dict/dict_syntax.h"
#include "kiv/json.h"
#include "objects/object_live.h"

using kiv::objects::add_method;
using kiv::objects::as_method;

namespace {

constexpr const char* kCannotParse = "Cannot Parse JSON: Please Fix The Errors";
constexpr const char* kStopAndFix = "Stop and Fix Problem";
constexpr const char* kDiscard = "Discard Changes and Continue";

// Parses the editor's text into the dictionary; false with the reason otherwise.
bool apply_text(t_dictobj* x, const char* text, std::string* reason)
{
    t_dictionary* parsed = nullptr;
    // Starts empty so that the reason is a valid string even if the parser writes no text.
    char error[2048] = "";
    if (dictobj_dictionaryfromstring(&parsed, text, 1, error) != 0 || !parsed) {
        *reason = error;
        return false;
    }
    // The parsed entries are copied into the existing dictionary instead of swapping the pointer:
    // that object is the one registered under the name, and other holders refer to it.
    dictionary_clone_to_existing(parsed, x->dictionary);
    object_free(parsed);
    kiv::objects::dict_modified(x, nullptr);
    return true;
}

// The question may run a modal loop in which the box is freed: callers check `alive` before
// they touch it again.
long advise(t_dictobj* x, const std::string& reason, const char* second, bool* alive)
{
    const t_dict_ui_hooks& d = kiv::objects::dict_dialogs();
    void* window = x->editor ? object_attr_getobj(x->editor, gensym("wind")) : nullptr;
    // With no hook installed the answer counts as 1, so callers take the same branch as for a user
    // who answered 1.
    const long answer = d.advise ? d.advise(window, kCannotParse, reason.c_str(), kStopAndFix, second) : 1;
    *alive = kiv::objects::live_object_usable(x);
    return answer;
}

// Shows the editor, creating it on first use. The text is set only on creation, so reopening a
// live editor does not overwrite edits that have not been applied yet.
void edit_now(t_dictobj* x, symbol*, long, atom*)
{
    const std::string json = kiv::objects::dict_json_text(x, true);
    if (x->editor) {
        object_attr_setlong(x->editor, gensym("visible"), 1);
    } else {
        atom owner;
        // The editor gets this object as its owner argument.
        atom_setobj(&owner, x);
        x->editor = static_cast<object*>(object_new_typed(gensym("nobox"), gensym("jed"), 1, &owner));
        if (!x->editor)
            return;
        object_attr_setsym(x->editor, gensym("title"), gensym("Dictionary Editor"));
        object_attr_setlong(x->editor, gensym("scratch"), 1);
        object_method(x->editor, gensym("settext"), const_cast<char*>(json.c_str()), gensym("utf-8"));
    }
    // The file is passed on at each opening, since a read or write may have changed it since the
    // editor was made.
    if (x->file_path_id && x->file_name)
        object_method(x->editor, gensym("filename"), const_cast<char*>(x->file_name->name),
                      reinterpret_cast<void*>(static_cast<t_atom_long>(x->file_path_id)));
    object_method(x->editor, gensym("openwindow"));
}

// The editor window is made and shown on the main thread, also for an "edit" a timer sent.
void dict_edit(t_dictobj* x)
{
    kiv::objects::dict_main_thread<edit_now>(x, nullptr, 0, nullptr);
}

void dict_dblclick(t_dictobj* x)
{
    dict_edit(x);
}

symbol* dict_getsyntax(t_dictobj*)
{
    // JSON reads as JavaScript literals, so the script syntax suits the text.
    return gensym(".js");
}

// Applies the text before the save goes ahead: 1 once it is in the dictionary, 0 when it is
// missing or does not parse.
long dict_edcansave(t_dictobj* x, char** text)
{
    std::string reason;
    if (text && *text && apply_text(x, *text, &reason))
        return 1;
    bool alive = true;
    // The flag is read after the call returns, because the operands of && run left to right; the
    // object is touched only if it is still there.
    if (advise(x, reason, nullptr, &alive) != 1 && alive)
        object_error(&x->ob, "unable to parse dictionary from the editor window");
    return 0;
}

// Takes the file chosen in the editor as the object's current file, so "writeagain" and
// "readagain" use it too, and watches it for later changes.
void dict_eddidsave(t_dictobj* x, char* name, t_atom_long path)
{
    if (!name)
        return;
    char absolute[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(static_cast<short>(path), name, absolute) == 0) {
        x->file_path = gensym(absolute);
        x->file_path_id = static_cast<short>(path);
        x->file_name = gensym(name);
    }
    dictobj_watch_begin(x, static_cast<short>(path), name);
}

// Tries to apply the text as the window is about to close. A good parse and an answer other than 1
// both give 3, and an answer of 1 gives 4. Empty text leaves the answer as the caller set it.
void dict_okclose(t_dictobj* x, char*, short* answer)
{
    if (!x->editor || !answer)
        return;
    char** text = nullptr;
    object_method(x->editor, gensym("gettext"), &text);
    if (!text)
        return;
    if (*text && **text) {
        std::string reason;
        bool alive = true;
        if (apply_text(x, *text, &reason)) {
            *answer = 3;
        } else if (advise(x, reason, kDiscard, &alive) == 1) {
            *answer = 4;
        } else {
            // The box may have been freed during the question, but answer and text do not belong
            // to it and are still used below.
            if (alive)
                object_error(&x->ob, "unable to parse dictionary from the editor window");
            *answer = 3;
        }
    }
    // The handle is released here on each path past the null check, whatever the parse or the
    // question gave.
    sysmem_freehandle(text);
}

void dict_edclose(t_dictobj* x)
{
    // The dirty flag has to be read before the pointer is cleared. Clearing it makes the next
    // "edit" build a new editor with fresh text.
    const bool dirty = x->editor && object_attr_getlong(x->editor, gensym("dirty")) != 0;
    x->editor = nullptr;
    object_notify(x, gensym("editor_closed"), x->name);
    if (dirty)
        kiv::objects::dict_modified(x, nullptr);
}

void wclose_now(t_dictobj* x, symbol*, long, atom*)
{
    // The call is deferred, so the editor may already have closed by the time it runs.
    if (x->editor)
        object_method(x->editor, gensym("wclose"));
}

void dict_wclose(t_dictobj* x)
{
    defer(x, as_method(&kiv::objects::dict_deferred<wclose_now>), nullptr, 0, nullptr);
}

}  // namespace

extern "C" {

void dictobj_register_editor(kivclass* c)
{
    if (!c)
        return;
    add_method(c, dict_edit, "edit");
    add_method(c, dict_dblclick, "dblclick", atomtype_cant);
    kiv::objects::add_method_attr(c, "dblclick", "label", "symbol", "Edit");
    add_method(c, dict_wclose, "wclose");
    kiv::objects::add_method_attr(c, "wclose", "introduced", "symbol", "7.0.0");
    add_method(c, dict_edclose, "edclose", atomtype_cant);
    add_method(c, dict_edcansave, "edcansave", atomtype_cant);
    add_method(c, dict_eddidsave, "eddidsave", atomtype_cant);
    add_method(c, dict_okclose, "okclose", atomtype_cant);
    add_method(c, dict_getsyntax, "getsyntax", atomtype_cant);
}

}  // extern "C"
