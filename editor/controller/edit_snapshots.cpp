// Snapshot edits of a box's snapshot list: add, replace, delete, move, rename and the autosave
// switch, each recorded for undo with the category "snapshotlist".
#include "classes/method_call.h"
#include "controller/data_edits_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jattrtools.h"
#include "kiv/jbox.h"
#include "kiv/jnames.h"
#include "kiv/symbol.h"

namespace kiv::editor::controller {
namespace {

// The snapshot owner an argument names: a patcher itself (by pointer or moniker), else a box.
object* owner_of(t_jpatchercontroller* x, const atom* a)
{
    // Only an object atom can stand for the patcher itself. If it resolves to something of another
    // class, the argument is looked up as a box below.
    if (atom_gettype(a) == atomtype_object) {
        void* o = jpatcher_objectformoniker(x->patcher, atom_getobj(a));
        if (o && object_classname(o) == gensym("jpatcher"))
            return static_cast<object*>(o);
    }
    return target_of(x->patcher, a);
}

object* snapshot_list(object* box)
{
    // Tries the box first and then, for a real box, the object inside it, and takes the first that
    // answers "snapshotlist". A null box or one without the method yields null.
    static symbol* const s_snapshotlist = gensym("snapshotlist");
    for (object* o : {box, box && jbox_isbox(box) ? jbox_get_object(box) : nullptr}) {
        if (o && object_getmethod(o, s_snapshotlist))
            return static_cast<object*>(object_method(o, s_snapshotlist));
    }
    return nullptr;
}

// Sends the list a message with at most one argument and returns the raw pointer-sized answer. The
// callers cast it to a symbol, a dictionary or a position, depending on the message.
void* ask(object* list, const char* message, void* a = nullptr)
{
    return object_method(list, gensym(message), a);
}

// Finds the box and its list, records in a transaction of that key (unless replaying), then
// lets the list make the change. The steps get the box, the list, the replay state.
template <typename Record, typename Change>
t_kiv_err snapshot_edit(t_jpatchercontroller* x, t_atom_long argc, atom* argv, t_atom_long needed, const char* key,
                        Record rec, Change change)
{
    // Too few arguments, an unknown owner or an owner without a list end quietly with 0, before a
    // transaction is opened.
    if (!x || argc < needed || !argv)
        return 0;
    object* box = owner_of(x, argv);
    object* list = box ? snapshot_list(box) : nullptr;
    if (!list)
        return 0;
    const bool R = replaying(x);
    // The recording step asks the list for its old state, so it has to run before the change. The
    // transaction is already closed when the list is altered.
    if (!R) {
        begin_localized(x, key);
        set_category(x, "snapshotlist");
        // Two separate monikers are made, one for the redo entry and one for the undo entry. A
        // step that uses just one has to free the other, as deletesnapshot_imp does.
        rec(moniker_atom(x, box), moniker_atom(x, box), list);
        jpatchercontroller_endtransaction(x);
    }
    // Runs on replay as well; only the recording is skipped then.
    change(list, R);
    return 0;
}

}  // namespace

// Arguments are the owner, the snapshot's dictionary and the position. The count is checked before
// the dictionary is read, and without a dictionary nothing happens.
t_kiv_err addsnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    t_dictionary* d = argc >= 3 ? dict_of(argv + 1) : nullptr;
    if (!d)
        return 0;
    const t_atom_long pos = atom_getlong(argv + 2);
    return snapshot_edit(
        x, argc, argv, 3, "snapshot",
        [&](atom m1, atom m2, object* list) {
            // The id comes from the dictionary before the insertion, so that the undo entry can
            // name the snapshot to delete.
            auto* id = static_cast<symbol*>(ask(list, "getcontainerid", d));
            record(x, true, "addsnapshot", {m1, dict_atom(d), long_atom(pos)});
            record(x, false, "deletesnapshot", {m2, sym_atom(id), long_atom(pos)});
        },
        [&](object* list, bool R) {
            // The last argument tells the list whether this is a replay. Position and flag are
            // cast to pointer size because object_method passes its arguments untyped.
            object_method(list, gensym("insertcontainer"), d, reinterpret_cast<void*>(pos),
                          reinterpret_cast<void*>(static_cast<t_atom_long>(R ? 1 : 0)));
        });
}

// Arguments are the owner, the id to replace and the new dictionary. Undo has to look for the new
// dictionary's id, since the old one is gone from the list by then.
t_kiv_err replacesnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    t_dictionary* d = argc >= 3 ? dict_of(argv + 2) : nullptr;
    if (!d)
        return 0;
    symbol* id = atom_getsym(argv + 1);
    return snapshot_edit(
        x, argc, argv, 3, "snapshot",
        [&](atom m1, atom m2, object* list) {
            auto* newid = static_cast<symbol*>(ask(list, "getcontainerid", d));
            auto* old = static_cast<t_dictionary*>(ask(list, "getcontainerbyid", id));
            record(x, true, "replacesnapshot", {m1, sym_atom(id), dict_atom(d)});
            // With an old snapshot, undo puts it back in place of the new one. Without one, undo
            // deletes the new snapshot; the 0 is just a position that the deletion itself does not
            // use.
            if (old)
                record(x, false, "replacesnapshot", {m2, sym_atom(newid), dict_atom(old)});
            else
                record(x, false, "deletesnapshot", {m2, sym_atom(newid), long_atom(0)});
        },
        [&](object* list, bool) { object_method(list, gensym("replacecontainer"), id, d); });
}

// The position is not used for the deletion. It is recorded so that undo can add the snapshot
// again at the same place.
t_kiv_err deletesnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (argc < 3)
        return 0;
    symbol* id = atom_getsym(argv + 1);
    const t_atom_long pos = atom_getlong(argv + 2);
    return snapshot_edit(
        x, argc, argv, 3, "deletesnapshot",
        [&](atom m1, atom m2, object* list) {
            // Must be fetched here, before the change step deletes the container.
            auto* old = static_cast<t_dictionary*>(ask(list, "getcontainerbyid", id));
            record(x, true, "deletesnapshot", {m1, sym_atom(id), long_atom(pos)});
            if (old)
                record(x, false, "addsnapshot", {m2, dict_atom(old), long_atom(pos)});
            else
                object_free(atom_getobj(&m2));
        },
        [&](object* list, bool) { object_method(list, gensym("deletecontainerandfile"), id); });
}

// The old position is asked from the list before the move. Moving a snapshot from 2 to 5 records 5
// for redo and 2 for undo.
t_kiv_err movesnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (argc < 3)
        return 0;
    symbol* id = atom_getsym(argv + 1);
    const t_atom_long pos = atom_getlong(argv + 2);
    return snapshot_edit(
        x, argc, argv, 3, "movesnapshot",
        [&](atom m1, atom m2, object* list) {
            const auto old = reinterpret_cast<t_atom_long>(ask(list, "getcontainerposition", id));
            record(x, true, "movesnapshot", {m1, sym_atom(id), long_atom(pos)});
            record(x, false, "movesnapshot", {m2, sym_atom(id), long_atom(old)});
        },
        [&](object* list, bool) { object_method(list, gensym("movecontainer"), id, reinterpret_cast<void*>(pos)); });
}

// The old name comes from the caller and is used only for the record; undo is the same message
// with the two names swapped.
t_kiv_err namesnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    if (argc < 4)
        return 0;
    symbol* id = atom_getsym(argv + 1);
    symbol* oldname = atom_getsym(argv + 2);
    symbol* newname = atom_getsym(argv + 3);
    return snapshot_edit(
        x, argc, argv, 4, "namesnapshot",
        [&](atom m1, atom m2, object*) {
            record(x, true, "namesnapshot", {m1, sym_atom(id), sym_atom(oldname), sym_atom(newname)});
            record(x, false, "namesnapshot", {m2, sym_atom(id), sym_atom(newname), sym_atom(oldname)});
        },
        [&](object* list, bool) { object_method(list, gensym("namecontainer"), id, newname); });
}

// Autosave is an attribute of the box, not a change to its list, so this does not go through
// snapshot_edit. The attribute is saved once before and once after it is set, which gives the undo
// and the redo value.
t_kiv_err autosavesnapshot_imp(t_jpatchercontroller* x, symbol*, t_atom_long argc, atom* argv)
{
    static symbol* const s_autosave = gensym("autosavesnapshot");
    // The pointer and count tests come first, so argv is not read for an empty message.
    object* box = x && argc >= 2 && argv ? target_of(x->patcher, argv) : nullptr;
    if (!box)
        return 0;
    atom target = obj_atom(box);
    const bool R = replaying(x);
    if (!R) {
        begin_localized(x, "autosavesnapshot");
        set_category(x, "snapshotlist");
        jpatchercontroller_saveattr(x, 0, 1, &target, s_autosave);
    }
    object_attr_setlong(box, s_autosave, atom_getlong(argv + 1));
    if (!R) {
        jpatchercontroller_saveattr(x, 1, 1, &target, s_autosave);
        jpatchercontroller_endtransaction(x);
    }
    return 0;
}

}  // namespace kiv::editor::controller

using namespace kiv::editor::controller;

extern "C" {

// This function and those after it send the matching message to the controller, with the atoms in
// the order its handler above reads them. Calls from C and messages thus share one path, including
// the recording.
void jpatchercontroller_addsnapshot(t_jpatchercontroller* x, object* box, t_dictionary* d, t_atom_long position)
{
    send(x, "addsnapshot", {obj_atom(box), obj_atom(d), long_atom(position)});
}

void jpatchercontroller_replacesnapshot(t_jpatchercontroller* x, object* box, symbol* id, t_dictionary* d)
{
    send(x, "replacesnapshot", {obj_atom(box), sym_atom(id), obj_atom(d)});
}

void jpatchercontroller_deletesnapshot(t_jpatchercontroller* x, object* box, symbol* id, t_atom_long position)
{
    send(x, "deletesnapshot", {obj_atom(box), sym_atom(id), long_atom(position)});
}

void jpatchercontroller_movesnapshot(t_jpatchercontroller* x, object* box, symbol* id, t_atom_long position)
{
    send(x, "movesnapshot", {obj_atom(box), sym_atom(id), long_atom(position)});
}

// The old name is passed along because the handler does not ask the list for it.
void jpatchercontroller_namesnapshot(t_jpatchercontroller* x, object* box, symbol* id, symbol* oldname,
                                     symbol* newname)
{
    send(x, "namesnapshot", {obj_atom(box), sym_atom(id), sym_atom(oldname), sym_atom(newname)});
}

// The value is widened to a long atom, which the handler reads back as its second argument.
void jpatchercontroller_autosavesnapshot(t_jpatchercontroller* x, object* box, char value)
{
    send(x, "autosavesnapshot", {obj_atom(box), long_atom(value)});
}


}  // extern "C"
