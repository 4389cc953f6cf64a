// Typing into a box ("entertext", "settext") and replacing boxes ("replace",
// "pastereplace"): undo restores the old box with its cords, or only its text and rectangles
// when the same object stays.
#include <cstring>
#include <string>

#include "controller/edits_internal.h"
#include "kiv/atom.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jcordbags.h"
#include "kiv/jnames.h"
#include "kiv/jtree.h"
#include "kiv/object.h"
#include "kiv/string.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {
namespace {

symbol* patching_rect()
{
    return gensym("patching_rect");
}

symbol* presentation_rect()
{
    return gensym("presentation_rect");
}

// The text of the box's text field; false when it has none.
bool box_text(object* box, std::string& out)
{
    object* tf = jbox_get_textfield(box);
    if (!tf)
        return false;
    // The text is copied into out. A field that hands back no text counts as empty rather than
    // missing, so the result is still true and an empty text gets recorded.
    char* text = nullptr;
    t_atom_long size = 0;
    object_method(tf, gensym("gettextptr"), &text, &size);
    out = text ? std::string(text) : std::string();
    return true;
}

// The box's present text as "entertext" (box, 0, text) or "settext" (box, 0, text[, 1]).
t_invocation* text_invocation(t_jpatchercontroller* x, object* box, bool entertext, t_atom_long parse)
{
    std::string text;
    if (!box_text(box, text))
        return nullptr;
    t_dictionary* name = jpatcher_monikerforobject(x->patcher, box);
    t_string* s = string_new(text.c_str());
    // Both objects are needed. If only one could be made, it is released here, because no
    // invocation will take it over.
    if (!name || !s) {
        if (name)
            object_free(name);
        if (s)
            object_free(s);
        return nullptr;
    }
    std::vector<atom> args(3);
    atom_setobj(&args[0], name);
    atom_setlong(&args[1], 0);
    atom_setobj(&args[2], s);
    // The fourth atom is written only for a nonzero parse, since settext_method reads a missing
    // one as 0. An "entertext" invocation never carries it.
    if (!entertext && parse) {
        atom one;
        atom_setlong(&one, 1);
        args.push_back(one);
    }
    // The invocation takes over the moniker and the string, so neither is freed here.
    return make_invocation(x, entertext ? "entertext" : "settext", args);
}

// Text given as a symbol or a string object; null when there is none.
const char* text_of(const atom* a)
{
    if (atom_gettype(a) == atomtype_symbol)
        return atom_getsym(a)->name;
    if (atom_gettype(a) == atomtype_object) {
        auto* o = static_cast<object*>(atom_getobj(a));
        if (o && object_classname(o) == gensym("string"))
            return string_getptr(reinterpret_cast<t_string*>(o));
    }
    return nullptr;
}


// Clones of the saved command's undo invocations into the open command's undo list, in their
// order, in front of what the list held.
void clone_undo_list(t_undoable_command* from, t_undoable_command* into)
{
    if (!from || !into)
        return;
    // record_undo puts each entry in front, so walking from last to first keeps the order. With A,
    // B saved and C already in the list, B gives B, C and then A gives A, B, C. The entries are
    // clones because the saved command keeps its own.
    for (t_atom_long i = linklist_getsize(from->undolist) - 1; i >= 0; --i)
        if (auto* inv = static_cast<t_invocation*>(linklist_getindex(from->undolist, i)))
            record_undo(into, invocation_clone(inv));
}

// Records the box as it is at the moment of the call, so callers use it with undo set before a
// change and with undo clear after it. With rects set, both rectangles go into the same list as
// the text.
void record_text_state(t_jpatchercontroller* x, t_undoable_command* c, bool undo, object* box, bool entertext,
                       t_atom_long parse, bool rects)
{
    t_invocation* inv = text_invocation(x, box, entertext, parse);
    undo ? record_undo(c, inv) : record_do(c, inv);
    if (!rects)
        return;
    atom a;
    atom_setobj(&a, box);
    for (symbol* which : {patching_rect(), presentation_rect()})
        save_boxrects(x, c, undo ? c->undolist : c->dolist, which, {a});
}

// The box the first of at least two atoms names, or null.
object* typed_box(t_jpatchercontroller* x, t_atom_long argc, atom* argv)
{
    // Two atoms are required because entertext_method and settext_method both read the second one
    // without checking the count again.
    if (!x || argc < 2 || !argv)
        return nullptr;
    const std::vector<atom> found = resolve_boxes(x->patcher, 1, argv);
    return found.empty() ? nullptr : static_cast<object*>(atom_getobj(found.data()));
}

// Takes the pointer by reference and clears it, so a saved command cannot be freed twice or cloned
// after it is gone.
void free_command(t_undoable_command*& c)
{
    if (c)
        object_free(c);
    c = nullptr;
}

}  // namespace

// Sets the text if one is given, sends "enter", and then records whichever of two outcomes
// happened: a new box was made, or the same one stayed. The undo half comes from the commands
// jpatchercontroller_beginentertext saved before typing began; without them only the parts
// recorded here exist.
t_kiv_err entertext_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    object* box = typed_box(x, argc, argv);
    if (!box)
        return -1;
    const t_atom_long fixwidth = atom_getlong(argv + 1);
    const bool R = replaying(x);
    if (!R)
        jpatcher_beginlognewobjects(x->patcher);
    if (argc >= 3)
        if (const char* text = text_of(argv + 2))
            object_method(box, gensym("settext"), text);
    // Decided before begin_localized, which opens the transaction. A transaction that was already
    // open is joined and left for its owner to end.
    const bool opened = !R && !x->current;
    if (opened)
        begin_localized(x, "typing");
    // "enter" may put another object in the box's place, so the old pointer must not be used
    // afterwards. The moniker is taken first and resolved again to find the box that now goes by
    // that name.
    t_dictionary* name = jpatcher_monikerforobject(x->patcher, box);
    object_method(box, gensym("enter"));
    box = name ? static_cast<object*>(jpatcher_objectformoniker(x->patcher, name)) : nullptr;
    if (name)
        object_free(name);
    if (fixwidth && box)
        fix_width(box, x->view);
    // During replay no logging was started and no transaction opened, so there is nothing to close
    // or record.
    if (R)
        return 0;
    t_undoable_command* c = x->current;
    if (c && box) {
        atom a;
        atom_setobj(&a, box);
        // Logged new objects mean the box was re-created. Redo removes the old box and then makes
        // the saved new one. The undo entries are added in reverse: the old box's clones first,
        // then the removal in front of them, so the new box goes before the old one returns.
        if (jpatcher_getnewobjectssize(x->patcher) > 0) {
            record_do(c, remove_invocation(x, "removeobjects", {a}));
            jpatchercontroller_saveboxes(x, c, c->dolist, INSERT_SELECT, 1, &a);
            clone_undo_list(x->savedboxcommand, c);
            record_undo(c, remove_invocation(x, "removeobjects", {a}));
        } else {
            record_text_state(x, c, false, box, true, 0, true);
            clone_undo_list(x->savedtextcommand, c);
        }
    }
    if (opened)
        jpatchercontroller_endtransaction(x);
    jpatcher_endlognewobjects(x->patcher);
    return 0;
}

// Records the text before and after the change, but only into a transaction that is already open;
// it never opens one itself. The second atom decides whether the rectangles are recorded too.
t_kiv_err settext_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    object* box = typed_box(x, argc, argv);
    if (!box)
        return -1;
    const bool rects = atom_getlong(argv + 1) != 0;
    const char* text = argc >= 3 ? text_of(argv + 2) : nullptr;
    if (!text)
        return 0;
    const t_atom_long parse = argc >= 4 ? atom_getlong(argv + 3) : 0;
    const bool R = replaying(x);
    if (!R && x->current)
        record_text_state(x, x->current, true, box, false, parse, rects);
    // The pointer leads into the argument's symbol or string object; the copy stays valid whatever
    // the box does with it.
    const std::string copy = text;
    object_method(box, gensym("settext"), copy.c_str());
    // Fitted before the second recording, so redo gets the new widths as well as the new text.
    fix_width(box, nullptr);
    if (!R && x->current)
        record_text_state(x, x->current, false, box, false, parse, rects);
    return 0;
}

t_kiv_err replace_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 1 || !argv)
        return -1;
    t_atom_long flags = 0;
    // The flags are optional. Once they are skipped, argv starts at the dictionary and argc - 1
    // atoms are left to name boxes.
    if (atom_gettype(argv) == atomtype_long) {
        if (argc < 2)
            return -1;
        flags = atom_getlong(argv);
        ++argv;
        --argc;
    }
    auto* d = atom_gettype(argv) == atomtype_object ? static_cast<t_dictionary*>(atom_getobj(argv)) : nullptr;
    if (!d || object_classname(d) != gensym("dictionary"))
        return -1;
    const std::vector<atom> boxes = resolve_boxes(x->patcher, argc - 1, argv + 1);
    t_undoable_command* c = replaying(x) ? nullptr : x->current;
    if (c) {
        std::vector<atom> args(2);
        atom_setlong(&args[0], flags);
        // The invocation takes over its objects, so it gets a clone and the dictionary passed in
        // stays the caller's.
        atom_setobj(&args[1], dictionary_clone(d));
        const std::vector<atom> names = monikers(x->patcher, boxes);
        args.insert(args.end(), names.begin(), names.end());
        record_do(c, make_invocation(x, "replace", args));
        // The old boxes must be saved before the "replace" message below, while they still exist.
        // The removal recorded next lands in front of them, so undo clears those names before
        // restoring.
        jpatchercontroller_saveboxes(x, c, c->undolist, flags, static_cast<t_atom_long>(boxes.size()),
                                     const_cast<atom*>(boxes.data()));
        record_undo(c, remove_invocation(x, "removeobjects", boxes, true));
    }
    jpatcher_beginlognewobjects(x->patcher);
    std::vector<atom> args(1);
    atom_setobj(&args[0], d);
    args.insert(args.end(), boxes.begin(), boxes.end());
    atom rv;
    atom_setlong(&rv, 0);
    // The watcher has to exist before the message is sent, since the patcher may be freed while
    // handling it.
    t_objectdeletionwatcher* watch = objectdeletionwatcher_new(x->patcher);
    const t_kiv_err result =
        object_method_typed(x->patcher, gensym("replace"), static_cast<t_atom_long>(args.size()), args.data(), &rv);
    // Inside a send the patcher's free waits for the send's end: gone all the same.
    const bool gone = watch && (objectdeletionwatcher_wasobjectdeleted(watch) || object_free_pending(x->patcher));
    if (watch)
        object_free(watch);
    if (gone)
        return KIV_ERR_INVALID_PTR;  // a new box's creation freed the patcher, and this controller with it
    // Both lists were already written above, so the new boxes are processed without being recorded
    // a second time.
    jpatchercontroller_processnewobjects(x, x->view, flags | INSERT_NORECORD);
    jpatcher_endlognewobjects(x->patcher);
    return result;
}

t_kiv_err pastereplace_method(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    // The transaction opens before the clipboard is read, so the failure paths below must end it
    // too.
    begin_command(x, "pastereplace");
    auto* clip = static_cast<object*>(object_new(gensym("nobox"), gensym("clipboard")));
    if (!clip) {
        jpatchercontroller_endtransaction(x);
        return -1;
    }
    t_dictionary* d = nullptr;
    t_kiv_err result = -1;
    if (reinterpret_cast<t_atom_long>(object_method(clip, gensym("todictionary"), &d)) == 0 && d) {
        result = jpatchercontroller_replaceboxes(x, d, argc, argv, INSERT_SCROLL | INSERT_SELECT);
        object_free(d);
    }
    object_free(clip);
    // This result means the controller was freed along with the patcher. Ending the transaction
    // would touch freed memory.
    if (result == KIV_ERR_INVALID_PTR)
        return result;
    jpatchercontroller_endtransaction(x);
    return result;
}

}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

extern "C" {

// Saves two alternative undo states before typing, the whole box and just its text with
// rectangles, because only entertext_method can tell which one is needed.
t_kiv_err jpatchercontroller_beginentertext(t_jpatchercontroller* x, atom* boxatom)
{
    if (!x || !boxatom)
        return -1;
    std::vector<atom> found = resolve_boxes(x->patcher, 1, boxatom);
    // Old snapshots go even when the box is not found, so a later edit cannot pick up the state of
    // an earlier one.
    free_command(x->savedboxcommand);
    free_command(x->savedtextcommand);
    if (found.empty())
        return -1;
    auto* box = static_cast<object*>(atom_getobj(found.data()));
    // x->current points at each saved command in turn while it is filled, and is put back
    // afterwards so an open transaction carries on unchanged.
    t_undoable_command* remembered = x->current;
    x->savedboxcommand = undoable_command_new("savebox");
    if ((x->current = x->savedboxcommand))
        jpatchercontroller_saveboxes(x, x->current, x->current->undolist, INSERT_SELECT, 1, found.data());
    x->savedtextcommand = undoable_command_new("savetext");
    if ((x->current = x->savedtextcommand))
        record_text_state(x, x->current, true, box, true, 0, true);
    x->current = remembered;
    return -1;
}

t_kiv_err jpatchercontroller_entertext(t_jpatchercontroller* x, atom* boxatom, t_atom_long fixwidth, const char* text)
{
    if (!x || !boxatom)
        return -1;
    std::vector<atom> av{*boxatom, atom{}};
    atom_setlong(&av[1], fixwidth);
    // With null text the list stays at two atoms, and entertext_method then leaves the box's text
    // alone. The string is only lent to the call and is freed after it.
    t_string* s = text ? string_new(text) : nullptr;
    if (s) {
        atom a;
        atom_setobj(&a, s);
        av.push_back(a);
    }
    const t_kiv_err err = entertext_method(x, gensym("entertext"), static_cast<t_atom_long>(av.size()), av.data());
    if (s)
        object_free(s);
    return err;
}

// Puts the flags first, so replace_method takes its branch for a leading long. The dictionary
// remains the caller's.
t_kiv_err jpatchercontroller_replaceboxes(t_jpatchercontroller* x, t_dictionary* d, t_atom_long count, atom* boxes,
                                          t_atom_long flags)
{
    if (!x || !d)
        return -1;
    std::vector<atom> av(2);
    atom_setlong(&av[0], flags);
    atom_setobj(&av[1], d);
    av.insert(av.end(), boxes, boxes + count);
    return replace_method(x, gensym("replace"), static_cast<t_atom_long>(av.size()), av.data());
}

}
