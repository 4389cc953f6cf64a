// Undoable mapping edits. Each goes through the patcher's controller, which records the inverse
// and calls the direct functions back to apply it. A mapping learned from MIDI input off the
// main thread is stored at once; only its undo record is made later on the main thread.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/param_map.h"
#include "kiv/params.h"
#include "kiv/qelem.h"
#include "kiv/systhread.h"
#include "map/map_internal.h"

namespace kiv::params {
namespace {

// The one hook table, built on first use with every pointer null, so each caller tests the hook it
// needs before calling it.
t_parameter_map_hooks& hooks_storage()
{
    static t_parameter_map_hooks h{};
    return h;
}

// Without a hook the edit fails with -1. With apply 1 the controller carries the edit out; with 0
// the store already holds the result and only the undo step is wanted.
t_kiv_err hook_create(t_parameter_map* map, t_dictionary* d, char apply)
{
    const auto& h = map_hooks();
    return h.create ? h.create(map->patcher, d, apply) : -1;
}

t_kiv_err hook_remove(t_parameter_map* map, t_dictionary* d, char apply)
{
    const auto& h = map_hooks();
    return h.remove ? h.remove(map->patcher, d, apply) : -1;
}

// Every begin needs its wrapper_end, on failure too, so the paths between them carry a result
// along instead of returning early.
void wrapper_begin(t_parameter_map* map, const char* key)
{
    if (map_hooks().wrapper_begin)
        map_hooks().wrapper_begin(map->patcher, gensym(key));
}

// Any nonzero result, -1 or 255 alike, reaches the hook as 1.
void wrapper_end(t_parameter_map* map, t_kiv_err result)
{
    if (map_hooks().wrapper_end)
        map_hooks().wrapper_end(map->patcher, result != 0 ? 1 : 0);
}

// On the main thread: the undo record of a mapping learned elsewhere.
void record_learned(t_parameter_map* map, symbol*, short argc, atom* argv)
{
    // The dictionary built by create_elsewhere arrives in the atom, and this function is the one
    // that frees it.
    auto* change = argc > 0 ? static_cast<t_dictionary*>(atom_getobj(argv)) : nullptr;
    if (!change)
        return;
    object* created = nullptr;
    object* replaced = nullptr;
    dictionary_getdictionary(change, gensym("create"), &created);
    dictionary_getdictionary(change, gensym("delete"), &replaced);
    symbol* dst = nullptr;
    // map_listed comes first because the map may have gone while the call waited, and the later
    // tests read map->patcher. A missing "dstname" counts as a parameter that is gone.
    if (map_listed(map) && created &&
        (dictionary_getsym(reinterpret_cast<t_dictionary*>(created), gensym("dstname"), &dst) != 0 ||
         !parameter_api_verify_paramname(map->patcher, dst))) {
        // The parameter went after the focus was read: no mapping and no undo step for it.
        MapRecord r;
        if (record_from(reinterpret_cast<t_dictionary*>(created), nullptr, nullptr, r)) {
            std::unique_lock<std::shared_mutex> g(map->store->lock);
            // The source is compared too: if another source was mapped to this parameter since,
            // that newer mapping stays.
            if (MapRecord* stored = find_record(map, r.srctype, r.dstname); stored && stored->srcname == r.srcname)
                remove_record(map, r.srctype, r.dstname);
        }
        map_changed(map);
        map_refresh_focus(map);
        // Skips the undo step below; the dictionary itself is still held by change.
        created = nullptr;
    }
    if (map_listed(map) && created) {
        auto* c = reinterpret_cast<t_dictionary*>(created);
        // Removal and creation share one wrapper, so a single undo brings the replaced mapping
        // back. Both pass 0, since the store was changed when the mapping was learned.
        if (replaced) {
            wrapper_begin(map, "mapping_create_wrapper");
            hook_remove(map, reinterpret_cast<t_dictionary*>(replaced), 0);
            wrapper_end(map, hook_create(map, c, 0));
        } else {
            hook_create(map, c, 0);
        }
        follow_parameter(map, dst);
    }
    object_free(change);
}

// Stores the mapping directly, then sends what is needed for the undo record to record_learned on
// the main thread.
t_kiv_err create_elsewhere(t_parameter_map* map, const MapRecord& r)
{
    MapRecord replaced;
    bool had = false;
    {
        std::unique_lock<std::shared_mutex> g(map->store->lock);
        if (MapRecord* old = find_record(map, r.srctype, r.dstname)) {
            // Copied by value before store_record, which may overwrite the record that old points
            // to.
            replaced = *old;
            had = true;
        }
        if (!store_record(map, r))
            return -1;
    }
    // Called once the exclusive lock is released: a shared_mutex must not be locked again by the
    // thread that holds it.
    map_changed(map);
    t_dictionary* change = dictionary_new();
    dictionary_appenddictionary(change, gensym("create"), reinterpret_cast<object*>(record_to(r, true)));
    if (had)
        dictionary_appenddictionary(change, gensym("delete"), reinterpret_cast<object*>(record_to(replaced, true)));
    atom a;
    atom_setobj(&a, change);
    defer_low(map, kiv::objects::as_method(&record_learned), nullptr, 1, &a);
    return 0;
}

// Deletes each record undoably inside one wrapper step.
t_kiv_err delete_listed(t_parameter_map* map, const std::vector<MapRecord>& records)
{
    // Results of single deletions are ignored, so one failure doesn't stop the rest. Refresh is
    // off for each, leaving one map_changed for the whole batch.
    wrapper_begin(map, "mapping_delete_wrapper");
    for (const MapRecord& r : records)
        map_delete(map, r, false);
    wrapper_end(map, 0);
    map_changed(map);
    return 0;
}

// Hands the controller an empty "parameter_map" as the new state, then clears the store itself.
// The hook is checked before the wrapper opens, so a refusal leaves no open step.
t_kiv_err delete_all(t_parameter_map* map)
{
    if (!map_hooks().state)
        return -1;
    wrapper_begin(map, "mapping_delete_wrapper");
    t_dictionary* state = dictionary_new();
    dictionary_appenddictionary(state, gensym("parameter_map"), reinterpret_cast<object*>(dictionary_new()));
    map_hooks().state(map->patcher, state);
    object_free(state);
    {
        std::unique_lock<std::shared_mutex> g(map->store->lock);
        map->store->types.clear();
    }
    wrapper_end(map, 0);
    map_changed(map);
    return 0;
}

// Compares neither names nor active and flags, so a pair differing only in those counts as the
// same. Floats match within kEpsilon.
bool same_settings(const MapRecord& a, const MapRecord& b)
{
    return a.pickup == b.pickup && a.trigger == b.trigger && a.relative == b.relative && a.steps == b.steps &&
           std::fabs(a.min - b.min) <= kEpsilon && std::fabs(a.raz - b.raz) <= kEpsilon &&
           std::fabs(a.scale - b.scale) <= kEpsilon;
}

// Deletes the old mapping and creates the record under its new name as one step.
t_kiv_err move_mapping(t_parameter_map* map, const MapRecord& old, const MapRecord& moved)
{
    // When the new name already has a mapping, map_docreate opens a second wrapper inside this one
    // to replace it.
    wrapper_begin(map, "mapping_update_wrapper");
    t_kiv_err result = map_delete(map, old, false);
    if (result == 0)
        result = map_docreate(map, moved);
    // With a null output, copy_record serves as a presence test: a create that reports success but
    // stored nothing ends the step as failed.
    if (result == 0 && !copy_record(map, moved.srctype, moved.dstname, nullptr))
        result = -1;
    wrapper_end(map, result);
    return result;
}

}  // namespace

const t_parameter_map_hooks& map_hooks()
{
    return hooks_storage();
}

// Creates or replaces a mapping. Off the main thread it takes the direct path, since the hooks are
// called from the main thread.
t_kiv_err map_docreate(t_parameter_map* map, const MapRecord& r)
{
    if (!systhread_ismainthread())
        return create_elsewhere(map, r);
    t_dictionary* full = record_to(r, true);
    MapRecord existing;
    t_kiv_err result = 0;
    // Type and destination identify a mapping, not its source. If 7.ctrl.1.chan.midi drives a
    // parameter and 8.ctrl.1.chan.midi is mapped to it, the first is removed and the second
    // created as one step.
    if (copy_record(map, r.srctype, r.dstname, &existing)) {
        t_dictionary* old = record_to(existing, true);
        wrapper_begin(map, "mapping_create_wrapper");
        result = hook_remove(map, old, 1);
        if (result == 0)
            result = hook_create(map, full, 1);
        wrapper_end(map, result);
        object_free(old);
    } else {
        result = hook_create(map, full, 1);
    }
    // Freed right after the hooks return, so a hook that needs the dictionary later must keep its
    // own copy.
    object_free(full);
    map_changed(map);
    return result;
}

// Pass refresh as false when several edits form one step; the caller then sees to it that
// map_changed runs once they are done.
t_kiv_err map_delete(t_parameter_map* map, const MapRecord& r, bool refresh)
{
    if (!source_registered(r.srctype))
        return -1;
    t_dictionary* full = record_to(r, true);
    const t_kiv_err result = hook_remove(map, full, 1);
    object_free(full);
    if (refresh && result == 0)
        map_changed(map);
    return result;
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

// The table is copied, so the caller's struct may go away afterwards. Null clears all hooks, after
// which main-thread creations and deletions return -1.
void parameter_map_sethooks(const t_parameter_map_hooks* hooks)
{
    hooks_storage() = hooks ? *hooks : t_parameter_map_hooks{};
}

// Returns -1 when the patcher has no map, but 255 when the map has no such mapping. The whole
// stored record goes to map_delete, because the controller needs its settings to undo the
// deletion.
t_kiv_err parameter_map_deletemap_forsource(object* patcher, symbol* type, symbol* dstname)
{
    t_parameter_map* map = patcher ? map_of(patcher, false) : nullptr;
    if (!map)
        return -1;
    MapRecord r;
    if (!copy_record(map, type, dstname, &r))
        return 255;
    return map_delete(map, r, true);
}

t_kiv_err parameter_map_deletemaps(object* patcher, t_atom_long count, t_dictionary** maps)
{
    t_parameter_map* map = patcher ? map_of(patcher, false) : nullptr;
    if (!map)
        return -1;
    // An empty list means everything: a caller with nothing selected must not call this with count
    // 0.
    if (count <= 0 || !maps)
        return delete_all(map);
    std::vector<MapRecord> records;
    for (t_atom_long i = 0; i < count; ++i) {
        MapRecord r;
        // Null or unreadable entries and unregistered types are skipped without failing the call.
        if (record_from(maps[i], nullptr, nullptr, r) && source_registered(r.srctype))
            records.push_back(r);
    }
    return delete_listed(map, records);
}

// Changes settings only: both dictionaries must name the same type, source and destination.
// Renaming goes through parameter_map_updatesrcdst.
t_kiv_err parameter_map_updatemap(object* patcher, t_dictionary* before, t_dictionary* after)
{
    t_parameter_map* map = patcher ? map_of(patcher, false) : nullptr;
    MapRecord a;
    MapRecord b;
    if (!map || !map_hooks().update || !record_from(before, nullptr, nullptr, a) ||
        !record_from(after, nullptr, nullptr, b) || a.srctype != b.srctype || a.srcname != b.srcname ||
        a.dstname != b.dstname)
        return -1;
    // Equal settings return -1 before the hook is reached, so no empty undo step appears.
    if (same_settings(a, b))
        return -1;
    return map_hooks().update(map->patcher, before, after);
}

// Writes the flag straight into the store without calling a hook, so this change makes no undo
// step here.
t_kiv_err parameter_map_active(object* patcher, symbol* srctype, symbol* dstname, t_atom_long flag)
{
    t_parameter_map* map = patcher ? map_of(patcher, false) : nullptr;
    if (!map || !parameter_api_verify_paramname(map->patcher, dstname))
        return -1;
    {
        std::unique_lock<std::shared_mutex> g(map->store->lock);
        MapRecord* r = find_record(map, srctype, dstname);
        if (!r)
            return -1;
        r->active = flag ? 1 : 0;
    }
    map_changed(map);
    return 0;
}

t_kiv_err parameter_map_updatesrcdst(object* patcher, t_dictionary* mapping, symbol* name, t_atom_long isdestination)
{
    t_parameter_map* map = patcher ? map_of(patcher, false) : nullptr;
    MapRecord old;
    if (!map || !name || !record_from(mapping, nullptr, nullptr, old) ||
        !copy_record(map, old.srctype, old.dstname, &old))
        return -1;
    MapRecord moved = old;
    if (isdestination) {
        if (!parameter_api_verify_paramname(map->patcher, name))
            return -1;
        moved.dstname = name;
    } else {
        const SourceType* t = source_type(old.srctype);
        // The name arrives in readable form and the source type converts it; a type without a
        // converter, or a name it rejects, leaves the mapping untouched.
        symbol* src = t && t->from_readable ? t->from_readable(name) : nullptr;
        if (!src)
            return -1;
        moved.srcname = src;
    }
    moved.fresh = 1;
    moved.last = 0;
    return move_mapping(map, old, moved);
}

t_kiv_err parameter_map_fromdictionary(object* patcher, t_dictionary* d)
{
    t_parameter_map* map = patcher ? map_of(patcher, true) : nullptr;
    object* entry = nullptr;
    if (!map || !d || dictionary_getdictionary(d, gensym("parameter_map"), &entry) != 0 || !entry ||
        !map_hooks().state)
        return -1;
    t_dictionary* state = dictionary_new();
    // Cloned because state is freed below along with its contents, while the entry still belongs
    // to the caller's dictionary.
    dictionary_appenddictionary(state, gensym("parameter_map"),
                                reinterpret_cast<object*>(dictionary_clone(reinterpret_cast<t_dictionary*>(entry))));
    map_hooks().state(map->patcher, state);
    object_free(state);
    return 0;
}

}  // extern "C"
