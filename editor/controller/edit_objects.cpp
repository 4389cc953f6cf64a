// New and removed boxes: "newobjects", the post-processing of every box an edit makes,
// "removeobjects", and recording boxes so that undo or redo can re-create them.
#include <cstring>

#include "controller/edits_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "kiv/jcollection_hooks.h"
#include "kiv/jcordbags.h"
#include "kiv/jelementtexts.h"
#include "kiv/jmarks.h"
#include "kiv/jnewobject.h"
#include "kiv/msgstack.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor::controller {
namespace {

// The box's dictionary with its stacking place: the id of the box in front of it, or
// "orderfront" for the front-most.
t_dictionary* box_entry(object* box)
{
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    jbox_appendtodictionary(reinterpret_cast<t_jbox*>(box), d);
    // The box may have written a stacking entry of its own. Both keys are cleared so that exactly
    // one of them is present afterwards.
    dictionary_deleteentry(d, gensym("orderbefore"));
    dictionary_deleteentry(d, gensym("orderfront"));
    // A front neighbour without an id cannot be referred to, so such a box is stored as front-most
    // too.
    object* front = jbox_get_nextobject(box);
    if (front && jbox_get_id(front))
        dictionary_appendsym(d, gensym("orderbefore"), jbox_get_id(front));
    else
        dictionary_appendlong(d, gensym("orderfront"), 1);
    t_dictionary* wrapper = dictionary_new();
    if (!wrapper) {
        // Until it is appended to the wrapper, the inner dictionary has no other owner and must be
        // freed here.
        object_free(d);
        return nullptr;
    }
    dictionary_appenddictionary(wrapper, gensym("box"), reinterpret_cast<object*>(d));
    return wrapper;
}

// "newobjects" with the flags and one {"box": ...} per box, front-most first.
t_invocation* newobjects_invocation(t_jpatchercontroller* x, t_atom_long flags, const std::vector<atom>& boxes)
{
    if (boxes.empty())
        return nullptr;
    t_jpatcher* p = x->patcher;
    std::vector<atom> args(1);
    atom_setlong(&args[0], flags);
    // Membership is tested through the patcher's temporary marks. They are pushed first and popped
    // after the walk, so an outer use of the marks is kept.
    jpatcher_box_pushtemp(p);
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, static_cast<t_atom_long>(boxes.size()), const_cast<atom*>(boxes.data()));
    // Walks from the front-most box backwards, whatever the order of the input. An entry can name
    // the box in front of it, and that box then comes earlier in the list. With A, B, C stacked
    // back to front and B and C saved, the arguments are the flags, C with "orderfront", then B
    // with "orderbefore" C.
    auto* o = jpatcher_get_lastobject(reinterpret_cast<object*>(p));
    for (; o; o = jbox_get_prevobject(o)) {
        if (!jpatcher_box_checktemp(p, reinterpret_cast<t_jbox*>(o)))
            continue;
        if (t_dictionary* d = box_entry(o)) {
            atom a;
            atom_setobj(&a, d);
            args.push_back(a);
        }
    }
    jpatcher_box_poptemp(p);
    // Only the flags are left when no box was found or no entry could be built, so there is
    // nothing to re-create.
    if (args.size() == 1)
        return nullptr;
    return make_invocation(x, "newobjects", args);
}

// Reads the box id from one argument of a "newobjects" call. Returns 0 for an argument that is no
// dictionary, such as the flags, -1 for a dictionary without a box or an id, and 1 with the id
// stored. The matcher below treats the three cases differently.
t_atom_long box_id_at(t_invocation* inv, t_atom_long i, symbol** id)
{
    *id = nullptr;
    if (atom_gettype(inv->arguments + i) != atomtype_object)
        return 0;
    auto* d = static_cast<t_dictionary*>(atom_getobj(inv->arguments + i));
    if (!d || object_classname(d) != gensym("dictionary"))
        return 0;
    object* box = nullptr;
    if (dictionary_getdictionary(d, gensym("box"), &box) != 0 || !box)
        return -1;
    if (dictionary_getsym(reinterpret_cast<t_dictionary*>(box), gensym("id"), id) != 0 || !*id)
        return -1;
    return 1;
}

// The box's own class: an object box's "kivclass" names the object inside it.
bool is_text_box(object* box)
{
    symbol* c = object_classname(box);
    return c == gensym("newobj") || c == gensym("message") || c == gensym("comment");
}

// Keep-visible, placement at the patcher's offset, scrolling and the insertion point.
void place_new_boxes(t_jpatchercontroller* x, object* view, t_atom_long flags, bool scroll,
                     const std::vector<atom>& boxes)
{
    const bool keepvisible = (flags & INSERT_KEEPVISIBLE) && !recovering(x);
    // The view is needed from here on, and the span costs a pass over the boxes, so calls that
    // neither move nor scroll leave early.
    if (!(flags & (INSERT_ATINSERTIONPOINT | INSERT_ATOFFSET)) && !scroll && !keepvisible)
        return;
    symbol* which = rect_attr(view);
    t_rect span = span_of(boxes, which);
    if (keepvisible) {
        t_rect visible{};
        object_method(view, gensym("getvisiblecanvasrect"), &visible);
        if (x->pasteoffset.x > visible.x + visible.width - 50 || x->pasteoffset.y > visible.y + visible.height - 50)
            x->pasteoffset = t_pt{15, 15};
        // Strict comparisons: a group that merely touches the edge of the visible area counts as
        // outside. One that is partly visible stays where it is.
        const bool meets = span.x < visible.x + visible.width && visible.x < span.x + span.width &&
                           span.y < visible.y + visible.height && visible.y < span.y + span.height;
        if (!meets) {
            // Brings the group's top left corner to the paste offset inside the visible area. With
            // visible.x 100, an offset of 15 and span.x 900, dx is -785 and the group starts at
            // 115. The span is moved along because the steps below still use it.
            const double dx = x->pasteoffset.x + visible.x - span.x;
            const double dy = x->pasteoffset.y + visible.y - span.y;
            move_boxes(x->patcher, which, dx, dy, boxes);
            span.x += dx;
            span.y += dy;
        }
    }
    // The whole group moves by one distance, so the boxes keep their places relative to each
    // other. This overrides the horizontal and vertical position chosen by the step above.
    if (flags & INSERT_ATOFFSET) {
        t_pt offset{};
        jpatcher_getoffset(x->patcher, &offset);
        move_boxes(x->patcher, which, offset.x - span.x, offset.y - span.y, boxes);
        span.x = offset.x;
        span.y = offset.y;
    }
    if (scroll)
        object_method(view, gensym("scrollviewtoshow"), &span, reinterpret_cast<void*>(1));
    // Every box gets the same top left corner and keeps its size, so several boxes end up on top
    // of each other.
    if (flags & INSERT_ATINSERTIONPOINT) {
        for (const atom& a : boxes) {
            auto* box = static_cast<object*>(atom_getobj(&a));
            t_rect r = box_rect(box, which);
            r.x = x->insertionpoint.x;
            r.y = x->insertionpoint.y;
            jbox_set_rect_for_sym(box, which, &r);
        }
    }
}

void queue_loadbangs(t_jpatchercontroller* x, const std::vector<atom>& boxes)
{
    // Needs the user's preference, and is skipped while recovering. Each box is handed to the
    // controller one by one.
    if (!preference("loadbangonpaste") || recovering(x))
        return;
    for (const atom& a : boxes)
        jpatchercontroller_addnewbox(x, static_cast<object*>(atom_getobj(&a)));
}

}  // namespace
}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

extern "C" {

// Creates boxes from the arguments: first the flags, then one dictionary per box. The patcher logs
// what is created between the begin and end calls, and jpatchercontroller_processnewobjects
// fetches the boxes from that log.
t_kiv_err jpatchercontroller_newobjects_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 1 || !argv)
        return -1;
    const t_atom_long flags = atom_getlong(argv);
    // Must happen before any box is created, because the steps below can change the selection,
    // while autoconnect_newobjects needs the one from before the insertion.
    if (flags & INSERT_AUTOCONNECT)
        save_selection(x);
    const bool opened = !replaying(x);
    // argc - 1 is the number of boxes and picks the singular or plural name of the transaction.
    if (opened)
        begin_localized(x, argc - 1 <= 1 ? "insertobject" : "insertobjects");
    jpatcher_beginlognewobjects(x->patcher);
    for (t_atom_long i = 1; i < argc; ++i) {
        atom rv;
        atom_setobj(&rv, nullptr);
        object_method_typed(x->patcher, gensym("newobject"), 1, argv + i, &rv);
    }
    jpatchercontroller_processnewobjects(x, x->view, flags);
    // Released only now, since the auto-connection inside the processing reads the saved
    // selection.
    release_selection(x);
    t_kiv_err result = -1;
    // When jpatchercontroller_createobject is the caller, the log stays open: it still has to read
    // the new box from it and ends the log itself.
    if (!x->creatingdirectly) {
        jpatcher_endlognewobjects(x->patcher);
        result = 0;
    }
    // A transaction opened here is also closed here, and its result replaces the one set above. On
    // replay there is none to close.
    if (opened)
        result = jpatchercontroller_endtransaction(x);
    return result;
}

// Takes the freshly logged boxes through all the steps an insertion may need. The order matters:
// widths are fixed before placement, collisions are checked after it, cords come next, and
// recording follows so that the saved boxes carry the final state.
t_kiv_err jpatchercontroller_processnewobjects(t_jpatchercontroller* x, object* view, t_atom_long flags)
{
    if (!x)
        return -1;
    const bool R = replaying(x);
    const bool K = recovering(x);
    // No recording takes place if the flags forbid it or no command is open.
    t_undoable_command* record = (flags & INSERT_NORECORD) ? nullptr : x->current;
    // A replay scrolls to the boxes even without the flag, so that the user sees what came back.
    // Recovering suppresses scrolling in both cases.
    const bool scroll = !K && ((flags & INSERT_SCROLL) || R);
    AtomBlock fetched;
    if (jpatcher_getnewobjects(x->patcher, &fetched.count, &fetched.atoms) != 0) {
        // The request to edit the next box holds for one insertion, so it is dropped on failure as
        // well as at the end.
        x->autoeditnextbox = 0;
        return -1;
    }
    const std::vector<atom> boxes = fetched.list();
    // Text editing starts only for a single new box of a text class. Two pasted comments, for
    // example, are selected instead when the flags ask for it.
    const bool autoedit =
        x->autoeditnextbox && boxes.size() == 1 && is_text_box(static_cast<object*>(atom_getobj(&boxes[0])));
    if (view) {
        const bool locked = object_attr_getlong(view, gensym("locked")) != 0;
        // In a presentation view the boxes also need the presentation attribute to show up there.
        // It is set by sending "setattr" to the controller; a replay skips this step.
        if (!R && object_attr_getlong(view, gensym("presentation"))) {
            std::vector<atom> args(4);
            atom_setsym(&args[0], gensym("presentation"));
            atom_setlong(&args[1], -1);
            atom_setlong(&args[2], 1);
            atom_setlong(&args[3], -1);
            args.insert(args.end(), boxes.begin(), boxes.end());
            send_to_self(x, "setattr", args);
        }
        // Selected cords are cleared first, so the new boxes become the whole selection. A locked
        // view, a recovery, or a box about to be edited leaves the selection alone.
        if ((flags & INSERT_SELECT) && !K && !locked && !autoedit) {
            object_attr_setvalueof(view, gensym("selectedlines"), 0, nullptr);
            object_attr_setvalueof(view, gensym("selectedboxes"), static_cast<t_atom_long>(boxes.size()),
                                   const_cast<atom*>(boxes.data()));
        }
    }
    // Skipped on replay, where the recorded dictionaries already carry each box's stacking place.
    if ((flags & INSERT_BRINGTOFRONT) && !R)
        object_method_typed(x->patcher, gensym("bringtofront"), static_cast<t_atom_long>(boxes.size()),
                            const_cast<atom*>(boxes.data()), nullptr);
    for (const atom& a : boxes) {
        auto* box = static_cast<object*>(atom_getobj(&a));
        // Has to come before the placement, whose span and collision test depend on the final
        // widths.
        if (flags & INSERT_FIXWIDTH)
            fix_width(box, view);
        if ((flags & INSERT_PROTOTYPE) && x->nextprototype)
            jbox_set_prototypename(box, x->nextprototype);
    }
    // The prototype name serves one insertion. It is cleared after the loop, so every box of this
    // insertion gets it and the next insertion does not.
    if (flags & INSERT_PROTOTYPE)
        x->nextprototype = nullptr;
    if (view)
        place_new_boxes(x, view, flags, scroll, boxes);
    // Works on the positions set by the placement above, so it cannot be moved ahead of it.
    if (flags & INSERT_AVOIDCOLLISION)
        jpatchercontroller_movetoavoidcollision(x, static_cast<t_atom_long>(boxes.size()),
                                                const_cast<atom*>(boxes.data()), view);
    if (flags & INSERT_AUTOCONNECT)
        autoconnect_newobjects(x, boxes);
    queue_loadbangs(x, boxes);
    // The collection hook is optional, so it is tested before the loop runs.
    if (flags & INSERT_RECENT)
        if (const auto addobject = jeditor_collectionhooks()->addobject)
            for (const atom& a : boxes) {
                auto* box = static_cast<object*>(atom_getobj(&a));
                addobject(jeditor_boxnamespace(box), gensym("recent"), box);
            }
    // Undoing an insertion removes the boxes and redoing it re-creates them from their
    // dictionaries. INSERT_ATOFFSET is masked out because those dictionaries already hold the
    // final positions; with the flag kept, a redo would shift the group to the patcher's offset
    // again.
    if (record) {
        record_undo(record, remove_invocation(x, "removeobjects", boxes));
        jpatchercontroller_saveboxes(x, record, record->dolist, flags & ~INSERT_ATOFFSET,
                                     static_cast<t_atom_long>(boxes.size()), const_cast<atom*>(boxes.data()));
    }
    // Editing begins after the recording, so the recorded box is the one that was inserted,
    // without the text typed later.
    if (view && autoedit)
        object_method_typed(view, gensym("begineditbox"), static_cast<t_atom_long>(boxes.size()),
                            const_cast<atom*>(boxes.data()), nullptr);
    x->autoeditnextbox = 0;
    return -1;
}

// Records what is needed to re-create the boxes together with their cords. It must run while the
// boxes and cords still exist, because both are read from the patcher. If no box can be described,
// nothing is recorded and the call fails.
t_kiv_err jpatchercontroller_saveboxes(t_jpatchercontroller* x, t_undoable_command* c, t_linklist* list,
                                       t_atom_long flags, t_atom_long count, atom* boxes)
{
    if (!x || !c || !list)
        return -1;
    const std::vector<atom> found = resolve_boxes(x->patcher, count, boxes);
    t_invocation* made = newobjects_invocation(x, flags, found);
    if (!made)
        return -1;
    AtomBlock cords;
    jpatcher_getsemiconnectedlines(x->patcher, static_cast<t_atom_long>(found.size()), const_cast<atom*>(found.data()),
                                   &cords.count, &cords.atoms);
    t_invocation* lines = newlines_invocation(x, cords.list());
    // A cord needs both of its boxes, so the boxes have to be back before the cords are made. The
    // pair is therefore filed in opposite order for the two lists; swapping the calls in one
    // branch would break that.
    if (list == c->undolist) {
        record_undo(c, lines);
        record_undo(c, made);
    } else {
        record_do(c, made);
        record_do(c, lines);
    }
    return 0;
}

// Renews the recorded state of boxes that a command already holds. Cords are left out. The new
// call is offered for merging with an earlier one that jpatchercontroller_match_newobjects
// accepts, meaning one with the same boxes.
t_kiv_err jpatchercontroller_refreshboxes(t_jpatchercontroller* x, t_undoable_command* c, t_linklist* list,
                                          t_atom_long flags, t_atom_long count, atom* boxes)
{
    if (!x || !c || !list)
        return -1;
    t_invocation* made = newobjects_invocation(x, flags, resolve_boxes(x->patcher, count, boxes));
    if (!made)
        return -1;
    return undoable_command_add_invocation(c, list, UNDO_MERGE_NEWEST_IN_DOLIST, made,
                                           &jpatchercontroller_match_newobjects, nullptr);
}

// Two calls match when they hold the same box ids in the same order. The box contents may differ,
// which is what lets a newer state stand in for an older one. Ids a, b match a, b but not b, a.
t_atom_long jpatchercontroller_match_newobjects(t_invocation* a, t_invocation* b)
{
    static symbol* const s_newobjects = gensym("newobjects");
    if (!a || !b || a->selector != s_newobjects || b->selector != s_newobjects || a->count != b->count)
        return 0;
    for (t_atom_long i = 0; i < a->count; ++i) {
        symbol* ida = nullptr;
        symbol* idb = nullptr;
        const t_atom_long ka = box_id_at(a, i, &ida);
        const t_atom_long kb = box_id_at(b, i, &idb);
        // An argument that is no dictionary, such as the flags, is not compared, so calls with
        // different flags can still match.
        if (ka == 0 || kb == 0)
            continue;
        // A dictionary without a readable id prevents a match. Symbols are unique per name, so
        // comparing the pointers is enough.
        if (ka < 0 || kb < 0 || ida != idb)
            return 0;
    }
    return 1;
}

// Removes boxes and records both directions: "removeobjects" for redo, the saved boxes and cords
// for undo. During a replay it may instead renew the state held by the command being replayed.
t_kiv_err jpatchercontroller_removeobjects_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (!x || argc < 1 || !argv)
        return -1;
    t_atom_long refresh = 1;
    // A leading number is an optional refresh switch. It is taken off the arguments so that only
    // boxes are left; without it the switch is 1.
    if (atom_gettype(argv) == atomtype_long) {
        refresh = atom_getlong(argv);
        ++argv;
        --argc;
    }
    const std::vector<atom> boxes = resolve_boxes(x->patcher, argc, argv);
    symbol* key = gensym(boxes.size() == 1 ? "removeobject" : "removeobjects");
    for (const atom& a : boxes) {
        // Checked for all the boxes before a transaction is opened, so a refusal leaves both the
        // patcher and the undo history as they were.
        if (msg_stack_contains_object(jbox_get_object(static_cast<object*>(atom_getobj(&a))))) {
            // The key's own name is the text to fall back on if the lookup stores none.
            const char* text = key->name;
            localize_lookupstring(gensym("transactions"), key, &text);
            object_error(reinterpret_cast<object*>(x), "%s: object in use by debugger", text);
            return -1;
        }
    }
    const bool R = replaying(x);
    const bool opened = !R;
    if (opened)
        jpatchercontroller_begintransaction_localized(x, key);
    groups_leave_removed_boxes(x, boxes);
    // Left null on replay, which turns off both the redo entry and the saving of boxes further
    // down.
    t_undoable_command* c = R ? nullptr : x->current;
    if (c)
        record_do(c, remove_invocation(x, "removeobjects", boxes));
    t_undoable_command* replayed = x->undomanager ? x->undomanager->replayed : nullptr;
    if (R && replayed) {
        // The boxes may have changed since the command was recorded, so their present state is
        // stored before they go. With undodepth set it goes to the do list, otherwise to the undo
        // list. Undoing an insertion thus updates what a later redo re-creates.
        if (refresh == 1)
            jpatchercontroller_refreshboxes(x, replayed, x->undomanager->undodepth ? replayed->dolist : replayed->undolist,
                                            INSERT_SELECT, static_cast<t_atom_long>(boxes.size()),
                                            const_cast<atom*>(boxes.data()));
    } else if (c && jpatchercontroller_saveboxes(x, c, c->undolist, INSERT_SELECT, static_cast<t_atom_long>(boxes.size()),
                                                 const_cast<atom*>(boxes.data())) != 0) {
        // The boxes could not be saved for undo, so they are not removed. The transaction opened
        // above still has to be closed before leaving.
        if (opened)
            jpatchercontroller_endtransaction(x);
        return -1;
    }
    atom rv;
    atom_setlong(&rv, 0);
    // With no boxes left after resolving, the patcher is not called and the result is -1.
    t_kiv_err result = boxes.empty() ? -1
                                     : object_method_typed(x->patcher, gensym("remove"),
                                                           static_cast<t_atom_long>(boxes.size()),
                                                           const_cast<atom*>(boxes.data()), &rv);
    if (opened)
        jpatchercontroller_endtransaction(x);
    return result;
}

t_kiv_err jpatchercontroller_removeobjects(t_jpatchercontroller* x, t_atom_long argc, atom* argv)
{
    return jpatchercontroller_removeobjects_imp(x, gensym("removeobjects"), argc, argv);
}

// Creates one box from a dictionary through the same path as "newobjects" and returns it, or null
// if none was made. The caller keeps its dictionary.
object* jpatchercontroller_createobject(t_jpatchercontroller* x, t_dictionary* d, t_atom_long flags)
{
    if (!x || !d)
        return nullptr;
    t_dictionary* wrapper = dictionary_new();
    if (!wrapper)
        return nullptr;
    // The wrapper lends the caller's dictionary for the call.
    dictionary_appenddictionary(wrapper, gensym("box"), reinterpret_cast<object*>(d));
    atom av[2];
    atom_setlong(av, flags);
    atom_setobj(av + 1, wrapper);
    // Tells jpatchercontroller_newobjects_imp to leave the log of new boxes open. Without it the
    // log would be ended before the box can be read from it below.
    x->creatingdirectly = 1;
    jpatchercontroller_newobjects_imp(x, gensym("newobjects"), 2, av);
    AtomBlock made;
    object* box = nullptr;
    if (jpatcher_getnewobjects(x->patcher, &made.count, &made.atoms) == 0 && made.count > 0)
        box = static_cast<object*>(atom_getobj(made.atoms));
    // The flag is reset and the log ended here, whether or not a box was made, so that the next
    // insertion starts afresh.
    x->creatingdirectly = 0;
    jpatcher_endlognewobjects(x->patcher);
    // Takes the entry out without freeing it. Freeing the wrapper with the entry still inside
    // would free the caller's dictionary too.
    dictionary_chuckentry(wrapper, gensym("box"));
    object_free(wrapper);
    return box;
}

}
