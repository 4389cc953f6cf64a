// Taking and restoring snapshots of a list's owner, parsing readers into the list, and
// applying snapshot dictionaries.
#include <cstring>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "kiv/obex.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/atomarray.h"
#include "kiv/params.h"
#include "kiv/jdevicefile.h"
#include "kiv/jpatcher.h"
#include "kiv/jaccess.h"
#include "kiv/jbox.h"
#include "snapshots/snapshotlist_internal.h"

namespace kiv::params::snapshots {

namespace {

// A null answer becomes the shared empty symbol, so callers can compare the result by pointer
// without a null test.
symbol* owner_snapshotname(t_snapshotlist* x)
{
    auto* s = static_cast<symbol*>(object_method(x->owner, gensym("snapshotname")));
    return s ? s : keys().empty;
}

bool owner_can_snapshot(t_snapshotlist* x)
{
    return object_method(x->owner, gensym("cansnapshot")) != nullptr;
}

// The owner's payload and its description; false when it gives no type or subtype.
struct Payload {
    symbol* type = nullptr;
    symbol* subtype = nullptr;
    symbol* origin = nullptr;
    t_dictionary* payload = nullptr;
};

// The owner fills the four fields through their addresses, so whatever it leaves alone stays null.
// The payload then belongs to the caller, which frees it.
Payload owner_payload(t_snapshotlist* x)
{
    Payload p;
    object_method(x->owner, gensym("createsnapshotpayload"), &p.type, &p.subtype, &p.origin, &p.payload);
    return p;
}

// Writes the writer's file and makes a new container of the snapshot with its file reference.
t_dictionary* written_container(t_snapshotwriter* w)
{
    snapshotwriter_writefilesnapshot(w);
    t_dictionary* d = nullptr;
    snapshotwriter_buildtodictionary(w, &d);
    return make_container(d);
}

void apply_payload(t_snapshotlist* x, t_dictionary* payload)
{
    object_method(x->owner, gensym("applysnapshotpayload"), payload);
}

}  // namespace

void set_valid(t_snapshotlist* x, t_atom_long value)
{
    object_attr_setlong(x->owner, gensym("snapshotvalid"), value);
}

// Tries three ways in turn: the owner is itself a patcher, the owner has one stored under "#P", or
// the owner is a box and its patcher is asked for. Null when none of them gives one.
object* owner_patcher(t_snapshotlist* x)
{
    if (object_classname(x->owner) == gensym("jpatcher"))
        return x->owner;
    void* p = nullptr;
    object_obex_lookup(x->owner, gensym("#P"), &p);
    if (!p && jbox_isbox(x->owner))
        p = jbox_get_patcher(x->owner);
    return static_cast<object*>(p);
}

// Walks the event contexts from the innermost outwards, looking for a UI edit of this very owner.
// The first match decides, even when its owner has no patcher. A null result makes take_snapshot
// change the list directly instead of through the controller.
object* undo_controller(t_snapshotlist* x)
{
    constexpr t_atom_long kSnapshotEdit = 772;
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous) {
        if (ec->kind != EVENTCONTEXT_KIND_UI || ec->variant != kSnapshotEdit || ec->data != x->owner)
            continue;
        object* patcher = owner_patcher(x);
        return patcher ? jpatcher_get_controller(patcher) : nullptr;
    }
    return nullptr;
}

void parent_devalidate(t_snapshotlist* x)
{
    if (x->st->restoring || !object_parameter_is_parameter(x->owner))
        return;
    object* patcher = owner_patcher(x);
    // An owner that is its own patcher has no parent to tell through this route.
    if (!patcher || patcher == x->owner)
        return;
    if (t_jpatcher* holder = jpatcher_get_hubholder(reinterpret_cast<t_jpatcher*>(patcher)))
        object_method(holder, gensym("devalidatesnapshot"));
}

// Packs the owner's current payload into a writer, then either replaces the entry at index or
// inserts a new one there. A path names the file to write and forces an insertion. An owner that
// cannot snapshot leaves the list as it was.
void take_snapshot(t_snapshotlist* x, t_atom_long index, symbol* name, bool replace, bool embed, symbol* path)
{
    const Keys& k = keys();
    symbol* folder = k.empty;
    symbol* file = k.empty;
    if (path && path != k.empty) {
        char f[MAX_PATH_CHARS] = "";
        char last[MAX_FILENAME_CHARS] = "";
        path_splitnames(path->name, f, last);
        // When the split leaves only the first part filled, that part is the file name and the
        // folder stays empty.
        if (*f && !*last) {
            file = gensym(f);
        } else {
            folder = gensym(f);
            file = gensym(last);
        }
    }
    if (!owner_can_snapshot(x))
        return;
    if (!name || name == k.empty) {
        if (file != k.empty) {
            std::string base = file->name;
            const auto dot = base.rfind('.');
            // Only the last extension goes, and a leading dot is not taken for one: "take.2.snap"
            // gives "take.2", while ".take" stays whole.
            if (dot != std::string::npos && dot > 0)
                base.resize(dot);
            name = gensym(base.c_str());
        } else {
            // With neither a name nor a file, the snapshot now at index lends its name, and the
            // owner's own name is the last resort.
            name = snapshot_getname(container_snapshot(container_at(x, index)));
            if (name == k.empty)
                name = owner_snapshotname(x);
        }
    }
    Payload p = owner_payload(x);
    t_snapshotwriter* w = snapshotwriter_new(name, p.origin, p.type ? p.type->name : nullptr,
                                             p.subtype ? p.subtype->name : nullptr, embed, 0);
    if (!w) {
        // The payload is still owned here when no writer could be made, so this early exit has to
        // free it too.
        if (p.payload)
            object_free(p.payload);
        return;
    }
    snapshotwriter_addpayload(w, p.payload);
    const bool with_path = file != k.empty;
    if (with_path) {
        snapshotwriter_addfileref(w, file, folder, -1);
        // A snapshot written to a given path goes in as a new entry, even when the caller asked to
        // replace one.
        replace = false;
    }
    object* controller = undo_controller(x);
    // A negative index means the end of the list: with three entries, -1 becomes 3 and the
    // snapshot is added there.
    if (index < 0) {
        index = count(x);
        replace = false;
    }
    // An index at or past the end has nothing to replace and falls through to the insertion, even
    // with replace set.
    if (replace && index < count(x)) {
        t_dictionary* old = container_at(x, index);
        // Both ways of replacing address the entry by its id. The direct one turns the id back
        // into a position just before the exchange.
        symbol* old_id = container_id(old);
        if (t_dictionary* s = container_snapshot(old)) {
            // The new snapshot takes over the file reference and the embed setting of the one it
            // replaces. This must come before written_container, which writes the file and builds
            // the dictionary from the writer's state.
            snapshotwriter_copyfileref(w, s);
            snapshotwriter_setembed(w, snapshot_getembed(s));
        }
        t_dictionary* c = written_container(w);
        if (controller) {
            controller_edit(x, controller, "replacesnapshot", "oso", old_id, c);
        } else {
            replace_container_at(x, position_of(x, old_id), c);
        }
        object_free(c);
        // Replacing an entry leaves the current choice alone, unless nothing was current yet.
        if (x->st->current < 0)
            x->st->current = index;
    } else {
        snapshotwriter_setembed(w, 0);
        t_dictionary* c = written_container(w);
        if (controller) {
            controller_edit(x, controller, "addsnapshot", "oox", c, index);
        } else {
            insert_container(x, c, index, false);
        }
        object_free(c);
        x->st->current = index;
    }
    set_valid(x, 1);
    if (with_path) {
        // The flag is cleared before the update is scheduled, so that the update finds the scan
        // marked as not done.
        x->st->scan_done = 0;
        schedule_update(x);
        changed(x);
    }
    // Handing the payload to the writer did not give it away. It is freed here, once the container
    // has been built from it.
    if (p.payload)
        object_free(p.payload);
    object_free(w);
}

// Gives the payload of one entry, which the caller must free. The result is -1 when the entry has
// no snapshot, no reader can be made of it, or its type does not fit the list's types. *out is
// cleared first, so it can be tested after a failure.
t_kiv_err payload_at(t_snapshotlist* x, t_atom_long index, t_dictionary** out)
{
    *out = nullptr;
    t_dictionary* s = container_snapshot(container_at(x, index));
    t_snapshotreader* r = s ? snapshotreader_from_dictionary(s) : nullptr;
    if (!r)
        return -1;
    t_kiv_err err = -1;
    if (snapshotreader_fitstype(r, static_cast<t_atom_long>(x->st->types.size()), x->st->types.data(), 0))
        err = snapshotreader_getpayload(r, out);
    object_free(r);
    return err;
}

// Takes an index, a path, or an index followed by a path; with no arguments the current entry is
// applied again. A path is first read into the list, and the entry it produced is then restored
// like any other.
void restore(t_snapshotlist* x, t_atom_long argc, atom* argv)
{
    ListState& st = *x->st;
    // Applying a payload runs the owner's own code, which may ask for another restore. The flag
    // cancels such a nested call.
    if (st.restoring) {
        object_warn(x->owner, "recursive snapshot restore - cancelled");
        return;
    }
    st.restoring = 1;
    t_atom_long index = -1;
    t_atom_long i = 0;
    if (argc > 0 && (atom_gettype(argv) == atomtype_long || atom_gettype(argv) == atomtype_float)) {
        index = atom_getlong(argv);
        i = 1;
    }
    if (i < argc && atom_gettype(argv + i) == atomtype_symbol) {
        symbol* path = atom_getsym(argv + i);
        // The index goes in as the wanted place, -1 for a path alone, and is read back as the
        // place to restore from.
        if (snapshotlist_readfrom_userpath(x, path, &index, 0) != 0) {
            object_error(x->owner, "could not read snapshot: %s", path->name);
            // Every way out after the flag is set must clear it, or all later restores would be
            // cancelled as recursive.
            st.restoring = 0;
            return;
        }
        st.current = index;
    }
    if (index == -1)
        index = st.current;
    t_dictionary* payload = nullptr;
    // When no payload comes back, the owner is not touched and not marked valid, but the steps
    // below still run.
    if (payload_at(x, index, &payload) == 0 && payload) {
        apply_payload(x, payload);
        object_free(payload);
        st.current = index;
        set_valid(x, 1);
        changed(x);
    }
    // The flag has to be down before the next call, because parent_devalidate returns at once
    // while a restore is under way.
    st.restoring = 0;
    parent_devalidate(x);
}

// Reads what the reader holds into the list and returns the index to make current. A stored list
// replaces all entries, a single snapshot replaces the one at index or is appended, and a reader
// with neither gives -1. A momentary snapshot comes back as a clone that the caller frees.
t_atom_long parse_reader(t_snapshotlist* x, t_snapshotreader* r, t_atom_long index, t_dictionary** momentary)
{
    const Keys& k = keys();
    if (momentary)
        *momentary = nullptr;
    if (snapshotreader_haslist(r)) {
        t_dictionary* list = nullptr;
        snapshotreader_getlist(r, &list);
        // The old entries go before the new ones are looked at, so a stored list without entries
        // leaves this list empty.
        for (t_dictionary* c : x->st->containers)
            object_free(c);
        x->st->containers.clear();
        object* entries = nullptr;
        if (list && dictionary_getatomarray(list, k.entries, &entries) == 0 && entries) {
            long ac = 0;
            atom* av = nullptr;
            atomarray_getatoms(reinterpret_cast<t_atomarray*>(entries), &ac, &av);
            for (long i = 0; i < ac; ++i) {
                auto* e = reinterpret_cast<t_dictionary*>(atom_getobj(av + i));
                // Anything but a dictionary is skipped, and the entries after it move up: if the
                // second of three is skipped, the third lands at index 1.
                if (atom_gettype(av + i) != atomtype_object || !e || !object_classname_compare(e, gensym("dictionary")))
                    continue;
                // The entry belongs to the list dictionary, which is freed below, so the container
                // is made from a clone.
                t_dictionary* c = make_container(dictionary_clone(e));
                append_container(x, c, false);
                object_free(c);
            }
        }
        if (momentary)
            if (t_dictionary* m = subdict(list, k.momentary))
                *momentary = dictionary_clone(m);
        changed(x);
        // A stored list that names no current entry selects the first one.
        t_atom_long current = 0;
        if (list)
            dictionary_getdeflong(list, k.current, &current, 0);
        if (list)
            object_free(list);
        return current;
    }
    if (snapshotreader_haspayload(r) || r->filename != k.empty) {
        t_dictionary* s = snapshotreader_getsnapshot(r);
        if (!snapshotreader_haspayload(r))
            snapshot_setembed(s, 2);
        t_dictionary* c = make_container(s);
        t_atom_long result = index;
        // An index outside the list means append. With three entries, both -1 and 3 give 3,
        // counted before the append makes the list longer.
        if (index < 0 || index >= count(x)) {
            result = count(x);
            append_container(x, c, true);
        } else {
            replace_container_at(x, index, c);
        }
        object_free(c);
        return result;
    }
    return -1;
}

}  // namespace kiv::params::snapshots

using namespace kiv::params::snapshots;

// Applies a dictionary to the owner. A stored list also replaces this list's entries, while a
// single snapshot is applied without being kept. The result is -1 without a list, a dictionary or
// a reader; a type that does not fit changes nothing and still gives 0.
extern "C" t_kiv_err snapshotlist_applysnapshot(object* owner, t_dictionary* d)
{
    t_snapshotlist* x = list_of(owner);
    if (!x || !d)
        return -1;
    t_snapshotreader* r = snapshotreader_from_dictionary(d);
    if (!r)
        return -1;
    ListState& st = *x->st;
    if (snapshotreader_fitstype(r, static_cast<t_atom_long>(st.types.size()), st.types.data(), 1)) {
        t_dictionary* payload = nullptr;
        if (snapshotreader_gettype(r) == keys().list_type) {
            t_dictionary* momentary = nullptr;
            st.current = parse_reader(x, r, -1, &momentary);
            if (momentary) {
                if (t_snapshotreader* m = snapshotreader_from_dictionary(momentary)) {
                    snapshotreader_getpayload(m, &payload);
                    object_free(m);
                }
                object_free(momentary);
                // The applied state came from the momentary snapshot and matches no entry, so none
                // is current.
                st.current = -1;
            } else {
                payload_at(x, st.current, &payload);
            }
        } else {
            snapshotreader_getpayload(r, &payload);
            st.current = -1;
        }
        if (payload) {
            object_method(x->owner, gensym("applysnapshotpayload"), payload);
            object_free(payload);
        }
        set_valid(x, 1);
        changed(x);
    }
    object_free(r);
    return 0;
}
