// Entry points the view layer calls: connecting two boxes as one undoable step, creating
// objects, keeping the new-object log open, and applying a named prototype to a box.
#include <cstdio>

#include "controller/edits_internal.h"
#include "kiv/atom.h"
#include "kiv/binbuf.h"
#include "kiv/jcordbags.h"
#include "kiv/jcordgeometry.h"
#include "kiv/jelementtexts.h"
#include "kiv/jlegacytext.h"
#include "kiv/jpatchercontroller_entry.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/object.h"
#include "kiv/strutil.h"
#include "kiv/symbol.h"

using namespace kiv::editor::controller;

namespace {

// Connects boxes, passes object creation on and applies prototypes for callers that hold a
// controller. Connecting and applying a prototype each run between a begin and an end of
// transaction, so their records form one undo step. The prototype source is a file-wide pair of
// callbacks shared by all controllers: a dictionary is asked for first and a message buffer
// second, and the buffer is turned into a dictionary through a temporary patcher. Until a source
// is set both callbacks are null and applying a prototype does nothing.
t_prototype_source s_prototypes{};

t_jbox* as_box(object* o)
{
    return reinterpret_cast<t_jbox*>(o);
}

// The box dictionary of a prototype kept only as messages: the messages are pasted into a
// temporary patcher and its first box written out. Null when nothing came of it.
t_dictionary* dictionary_from_messages(binbuf* messages)
{
    auto* temp = static_cast<t_jpatcher*>(object_new_list(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!temp)
        return nullptr;
    t_dictionary* d = nullptr;
    // Only this error code skips the free below, as temp is already gone. Any other result goes on
    // to the first-object test, so a paste that made no box gives null.
    if (jpatcher_pastefrombinbuf(temp, messages, 1) == KIV_ERR_INVALID_PTR)
        return nullptr;  // a box's creation freed the temporary patcher
    if (object* first = jpatcher_get_firstobject(reinterpret_cast<object*>(temp))) {
        d = dictionary_new();
        atom box;
        atom_setobj(&box, first);
        if (d && jpatcher_appendboxestodictionary(temp, d, 1, &box) != 0) {
            // Freed and cleared, so the caller sees a half-written dictionary as a plain failure.
            object_free(d);
            d = nullptr;
        }
    }
    // Freed only after the box has been written out, because the box lives in this patcher.
    object_free(temp);
    return d;
}

}  // namespace

extern "C" {

t_prototype_source jpatchercontroller_setprototypesource(const t_prototype_source* source)
{
    const t_prototype_source previous = s_prototypes;
    // The struct is copied, so the caller's need not outlive the call; null goes back to no
    // callbacks. The returned previous value lets a caller restore it later.
    s_prototypes = source ? *source : t_prototype_source{};
    return previous;
}

t_prototype_source jpatchercontroller_getprototypesource(void)
{
    return s_prototypes;
}

t_kiv_err jpatchercontroller_connectobjects(t_jpatchercontroller* x, object* source, t_atom_long outlet,
                                            object* destination, t_atom_long inlet, symbol* key)
{
    if (!x || !x->patcher || !source || !destination)
        return 0;
    // An existing identical connection ends the call before a transaction opens, so no second line
    // and no undo step arise.
    if (jpatcher_getpatchline(x->patcher, as_box(source), outlet, as_box(destination), inlet))
        return 0;
    if (!key)
        key = gensym("insertobject");
    jpatcher_connectobj(x->patcher, as_box(source), outlet, as_box(destination), inlet, 0, 0, 0);
    if (replaying(x))
        return 0;
    // Looked up again to learn whether the line was really made; if not, there is nothing to
    // record.
    auto* line = reinterpret_cast<object*>(jpatcher_getpatchline(x->patcher, as_box(source), outlet, as_box(destination), inlet));
    if (!line)
        return 0;
    jpatchercontroller_begintransaction_localized(x, key);
    atom a;
    atom_setobj(&a, line);
    // The line already exists here, so a missing command only means that it goes unrecorded.
    if (x->current) {
        record_do(x->current, newlines_invocation(x, {a}));
        record_undo(x->current, remove_invocation(x, "removelines", {a}));
    }
    jpatchercontroller_endtransaction(x);
    return 0;
}

void jpatchercontroller_setkeepnewobjects(t_jpatchercontroller* x, t_atom_long flag)
{
    if (x)
        x->creatingdirectly = flag != 0;
}

t_kiv_err jpatchercontroller_newobjects(t_jpatchercontroller* x, t_atom_long flags, t_atom_long count, atom* atoms)
{
    // A count of 0 is accepted even with null atoms; the insert below then adds nothing.
    if (!x || count < 0 || (count > 0 && !atoms))
        return -1;
    // The flags go in front of the caller's atoms: flags 1 with two atoms makes an argument list
    // of three.
    std::vector<atom> args(1);
    atom_setlong(&args[0], flags);
    args.insert(args.end(), atoms, atoms + count);
    return jpatchercontroller_newobjects_imp(x, gensym("newobjects"), static_cast<t_atom_long>(args.size()), args.data());
}

void jpatchercontroller_applyboxprototype(t_jpatchercontroller* x, object* box, symbol* name, t_atom_long replace)
{
    if (!x || !box || !name)
        return;
    symbol* cls = jbox_getclassname(as_box(box));
    t_dictionary* d = nullptr;
    if (!s_prototypes.getdictionary || s_prototypes.getdictionary(cls, name, &d) != 0 || !d) {
        d = nullptr;
        binbuf* messages = nullptr;
        if (!s_prototypes.getbinbuf || s_prototypes.getbinbuf(cls, name, &messages) != 0 || !messages)
            return;
        d = dictionary_from_messages(messages);
        // Released before d is tested, so both outcomes free the buffer.
        freeobject(reinterpret_cast<object*>(messages));
        if (!d)
            return;
    }
    const char* text = "applyprototype";
    localize_lookupstring(gensym("transactions"), gensym("applyprototype"), &text);
    char title[256];
    std::snprintf(title, sizeof title, "%s (%s)", text, name->name);
    jpatchercontroller_begintransaction(x, title);
    atom target;
    atom_setobj(&target, box);
    // A new box's creation may free the patcher, and this controller with it.
    if (jpatchercontroller_replaceboxes(x, d, 1, &target, replace) != KIV_ERR_INVALID_PTR)
        jpatchercontroller_endtransaction(x);
    // The dictionary is freed here whichever callback it came from, even when the controller is
    // already gone.
    object_free(d);
}

}  // extern "C"
