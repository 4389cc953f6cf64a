// The containers of a snapshot list: lookup, append, insert, replace, delete, move and rename.
#include <algorithm>

#include "kiv/atom.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "snapshots/snapshotlist_internal.h"

namespace kiv::params::snapshots {

t_snapshotlist* list_of(object* owner)
{
    void* found = nullptr;
    static symbol* const key = gensym("snapshotlist");
    if (!owner || object_obex_lookup(owner, key, &found) != 0)
        return nullptr;
    return static_cast<t_snapshotlist*>(found);
}

// Edits report through here. While st->quiet is set nothing is sent, which lets rewrite_origin
// fold many replacements into one notice.
void changed(t_snapshotlist* x)
{
    static symbol* const s = gensym("snapshotlistchanged");
    if (x && !x->st->quiet)
        object_notify(x->owner, s, nullptr);
}

symbol* container_id(t_dictionary* c)
{
    return sym_or_empty(c, keys().id);
}

t_dictionary* container_snapshot(t_dictionary* c)
{
    return subdict(c, keys().snapshot);
}

t_dictionary* make_container(t_dictionary* snapshot)
{
    t_dictionary* c = dictionary_new();
    dictionary_appendsym(c, keys().id, symbol_unique());
    if (snapshot)
        dictionary_appenddictionary(c, keys().snapshot, reinterpret_cast<object*>(snapshot));
    return c;
}

t_atom_long count(t_snapshotlist* x)
{
    return x ? static_cast<t_atom_long>(x->st->containers.size()) : 0;
}

t_dictionary* container_at(t_snapshotlist* x, t_atom_long index)
{
    // An index out of range, including the -1 that position_of returns for an unknown id, gives
    // null, so callers can chain the two without a check in between.
    return x && index >= 0 && index < count(x) ? x->st->containers[static_cast<std::size_t>(index)] : nullptr;
}

// A null list has a count of 0 and so gives -1 too; delete_container_and_file and move_container
// rely on this as their only null check.
t_atom_long position_of(t_snapshotlist* x, symbol* id)
{
    for (t_atom_long i = 0; i < count(x); ++i)
        if (container_id(x->st->containers[static_cast<std::size_t>(i)]) == id)
            return i;
    return -1;
}

bool current_restorable(t_snapshotlist* x)
{
    return container_snapshot(container_at(x, x->st->current)) != nullptr;
}

namespace {

// The clone belongs to the list; the caller keeps what it passed in and still has to free it. The
// file id is entered with a null value, meaning known but not found by a search, and this
// overwrites a name already stored under that id.
t_dictionary* entered_copy(t_snapshotlist* x, t_dictionary* c)
{
    t_dictionary* copy = dictionary_clone(c);
    symbol* id = snapshot_getfileid(container_snapshot(copy));
    if (id != keys().empty)
        x->st->fileids[id] = nullptr;
    return copy;
}

}  // namespace

void append_container(t_snapshotlist* x, t_dictionary* c, bool notify)
{
    if (!x || !c)
        return;
    x->st->containers.push_back(entered_copy(x, c));
    if (notify)
        changed(x);
}

void insert_container(t_snapshotlist* x, t_dictionary* c, t_atom_long index, bool ensure_file)
{
    if (!x || !c)
        return;
    t_dictionary* copy = entered_copy(x, c);
    if (ensure_file)
        snapshot_ensurefilesnapshot(container_snapshot(copy), nullptr, nullptr);
    // No index is refused: with three containers, -1 goes to the front and 10 to the end.
    index = std::clamp<t_atom_long>(index, 0, count(x));
    x->st->containers.insert(x->st->containers.begin() + index, copy);
    changed(x);
}

void replace_container_at(t_snapshotlist* x, t_atom_long index, t_dictionary* c)
{
    if (!x || !c || index < 0 || index >= count(x))
        return;
    t_dictionary*& slot = x->st->containers[static_cast<std::size_t>(index)];
    // The copy is made before the old container is freed, so c may be the very container in the
    // slot.
    t_dictionary* copy = entered_copy(x, c);
    object_free(slot);
    slot = copy;
    changed(x);
}

void delete_container(t_snapshotlist* x, t_atom_long index)
{
    if (!x || index < 0 || index >= count(x))
        return;
    ListState& st = *x->st;
    t_dictionary* c = st.containers[static_cast<std::size_t>(index)];
    // The file id is read out of the container, so this has to come before c is freed.
    st.fileids.erase(snapshot_getfileid(container_snapshot(c)));
    // The ID is taken before the erase because st.current is only an index: with current 3,
    // deleting container 1 shifts the current container to 2, and position_of finds it there.
    symbol* current_id = container_id(container_at(x, st.current));
    const bool was_current = index == st.current;
    st.containers.erase(st.containers.begin() + index);
    object_free(c);
    if (was_current) {
        st.current = 0;
    } else {
        st.current = position_of(x, current_id);
        if (st.current == -1 && !st.containers.empty())
            st.current = 0;
    }
    changed(x);
}

void delete_container_and_file(t_snapshotlist* x, symbol* id)
{
    const t_atom_long at = position_of(x, id);
    if (at < 0)
        return;
    snapshot_deletefile(container_snapshot(container_at(x, at)));
    delete_container(x, at);
}

void move_container(t_snapshotlist* x, symbol* id, t_atom_long to)
{
    const t_atom_long from = position_of(x, id);
    if (from < 0 || to < 0 || to > count(x))
        return;
    ListState& st = *x->st;
    symbol* current_id = container_id(container_at(x, st.current));
    t_dictionary* c = st.containers[static_cast<std::size_t>(from)];
    st.containers.erase(st.containers.begin() + from);
    // The target counts positions after the removal, and one equal to the old count passes the
    // check above and is clamped here. With A, B, C, moving A to 1 gives B, A, C, and moving it to
    // 3 gives B, C, A.
    to = std::min(to, count(x));
    st.containers.insert(st.containers.begin() + to, c);
    if (current_id != keys().empty)
        st.current = position_of(x, current_id);
    changed(x);
}

void name_container(t_snapshotlist* x, symbol* id, symbol* name)
{
    t_dictionary* s = container_snapshot(container_at(x, position_of(x, id)));
    if (!s || !name)
        return;
    snapshot_setname(s, name);
    symbol* filename = nullptr;
    snapshot_getfilepathandname(s, nullptr, &filename);
    // The writer is made after the rename so that it starts from the new name. A snapshot with an
    // empty file name is renamed in the list only.
    if (!runtime_without_plugin() && filename != keys().empty)
        if (t_snapshotwriter* w = snapshotwriter_fromsnapshot(s)) {
            snapshotwriter_writefilesnapshot(w);
            object_free(w);
        }
    changed(x);
}

}  // namespace kiv::params::snapshots
