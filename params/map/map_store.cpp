// Stored mappings of a top-level patcher: the store under its lock, the dictionary form of a
// mapping, the controller's direct edits, and the "parameter_map" entry of the saved patcher.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jtree.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "map/map_internal.h"

namespace kiv::params {
namespace {

// True only for a patcher that is its own top-level patcher, so a nested one neither saves nor
// loads mappings.
bool is_top(object* patcher)
{
    return patcher &&
           reinterpret_cast<object*>(jpatcher_gettoppatcher(reinterpret_cast<t_jpatcher*>(patcher))) == patcher;
}

// The names of a full-form dictionary.
bool names_of(t_dictionary* d, symbol** type, symbol** dst)
{
    return d && dictionary_getsym(d, gensym("srctype"), type) == 0 && dictionary_getsym(d, gensym("dstname"), dst) == 0;
}

}  // namespace

// Finds the type's list by a linear search. The pointer holds only while the lock is held and no
// type is added or erased, since either can move the lists. With make set, a new list starts empty
// and the caller has to fill it, because append_entry takes a store without types to mean a store
// without mappings.
std::vector<MapRecord>* records_of(t_parameter_map* map, symbol* type, bool make)
{
    if (!map || !map->store || !type)
        return nullptr;
    for (auto& [t, records] : map->store->types)
        if (t == type)
            return &records;
    if (!make)
        return nullptr;
    map->store->types.emplace_back(type, std::vector<MapRecord>{});
    return &map->store->types.back().second;
}

// The first match is the only one, as store_record removes the old mapping of a type and
// destination before adding another.
MapRecord* find_record(t_parameter_map* map, symbol* type, symbol* dst)
{
    if (std::vector<MapRecord>* records = records_of(map, type, false))
        for (MapRecord& r : *records)
            if (r.dstname == dst)
                return &r;
    return nullptr;
}

bool remove_record(t_parameter_map* map, symbol* type, symbol* dst)
{
    std::vector<MapRecord>* records = records_of(map, type, false);
    if (!records)
        return false;
    for (auto it = records->begin(); it != records->end(); ++it) {
        if (it->dstname != dst)
            continue;
        records->erase(it);
        // A type whose last mapping goes is dropped too, which keeps an empty type list equal to
        // no mappings. The list that records points to is destroyed here, so nothing may use it
        // afterwards.
        if (records->empty())
            std::erase_if(map->store->types, [type](const auto& t) { return t.first == type; });
        return true;
    }
    return false;
}

bool store_record(t_parameter_map* map, const MapRecord& r)
{
    if (!map || !map->store || !source_registered(r.srctype) || !usable_name(r.srcname) || !usable_name(r.dstname))
        return false;
    // Removing first keeps one mapping per type and destination and moves a replaced one to the
    // end. It may also erase the whole type, so the list is looked up again afterwards. For the
    // same reason r must not refer to a record inside the store.
    remove_record(map, r.srctype, r.dstname);
    MapRecord& stored = records_of(map, r.srctype, true)->emplace_back(r);
    stored.patcher = map->patcher;
    return true;
}

// The copy stays usable after the lock is released, unlike the pointer from find_record. A null
// out only asks whether the mapping exists.
bool copy_record(t_parameter_map* map, symbol* type, symbol* dst, MapRecord* out)
{
    if (!map || !map->store)
        return false;
    std::shared_lock<std::shared_mutex> g(map->store->lock);
    const MapRecord* r = find_record(map, type, dst);
    if (r && out)
        *out = *r;
    return r != nullptr;
}

void replace_all(t_parameter_map* map, t_dictionary* entry, bool check)
{
    // Names are collected under the lock and followed after it is released. A destination mapped
    // by two types appears twice, which does no harm because attach skips objects it already
    // listens to.
    std::vector<symbol*> followed;
    {
        std::unique_lock<std::shared_mutex> g(map->store->lock);
        map->store->types.clear();
        read_entry(entry, [&](const MapRecord& r) {
            // With check set, a mapping whose parameter has no box in this patcher is left out.
            if (check && !parameter_api_box_fromparamname(map->patcher, r.dstname))
                return;
            if (store_record(map, r))
                followed.push_back(r.dstname);
        });
    }
    for (symbol* dst : followed)
        follow_parameter(map, dst);
    map_changed(map);
}

// Builds a dictionary of types, each holding a dictionary of destinations. Type and destination
// are the keys, so the records are written in their short form. The map must have a store, which
// the callers test.
void append_entry(t_parameter_map* map, t_dictionary* d)
{
    std::shared_lock<std::shared_mutex> g(map->store->lock);
    if (map->store->types.empty())
        return;
    t_dictionary* entry = dictionary_new();
    for (const auto& [type, records] : map->store->types) {
        t_dictionary* per_type = dictionary_new();
        for (const MapRecord& r : records)
            dictionary_appenddictionary(per_type, r.dstname, reinterpret_cast<object*>(record_to(r, false)));
        dictionary_appenddictionary(entry, type, reinterpret_cast<object*>(per_type));
    }
    dictionary_appenddictionary(d, gensym("parameter_map"), reinterpret_cast<object*>(entry));
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_atom_long parameter_map_ismapped(object* patcher, symbol* type, symbol* dstname)
{
    return dstname && copy_record(map_of(patcher, false), type, dstname, nullptr) ? 1 : 0;
}

t_atom_long parameter_map_mapcount_forsource(object* patcher, symbol* type)
{
    t_parameter_map* map = map_of(patcher, false);
    if (!map || !map->store)
        return 0;
    std::shared_lock<std::shared_mutex> g(map->store->lock);
    const std::vector<MapRecord>* records = records_of(map, type, false);
    return records ? static_cast<t_atom_long>(records->size()) : 0;
}

// Takes a full-form dictionary, as no names are passed to record_from. The parameter is followed
// only once its mapping is stored and the lock released.
t_kiv_err parameter_map_docreate_direct(object* patcher, t_dictionary* d)
{
    t_parameter_map* map = map_of(patcher, false);
    MapRecord r;
    if (!map || !record_from(d, nullptr, nullptr, r))
        return -1;
    {
        std::unique_lock<std::shared_mutex> g(map->store->lock);
        if (!store_record(map, r))
            return -1;
    }
    follow_parameter(map, r.dstname);
    map_changed(map);
    return 0;
}

t_kiv_err parameter_map_dodelete_direct(object* patcher, t_dictionary* d)
{
    t_parameter_map* map = map_of(patcher, false);
    symbol* type = nullptr;
    symbol* dst = nullptr;
    if (!map || !names_of(d, &type, &dst))
        return -1;
    {
        std::unique_lock<std::shared_mutex> g(map->store->lock);
        // Fails when no such mapping is stored. The map goes on listening to the parameter, which
        // another type may still map; notifications for a name without mappings change nothing.
        if (!remove_record(map, type, dst))
            return -1;
    }
    map_changed(map);
    return 0;
}

// Overwrites the record in place, so an edited mapping keeps its position, whereas store_record
// would move it to the end.
t_kiv_err parameter_map_doupdate_direct(object* patcher, t_dictionary* before, t_dictionary* after)
{
    t_parameter_map* map = map_of(patcher, false);
    symbol* type = nullptr;
    symbol* dst = nullptr;
    MapRecord r;
    if (!map || !names_of(before, &type, &dst) || !record_from(after, nullptr, nullptr, r))
        return -1;
    t_parameter_api_info info{};
    // The range is asked for before the write lock is taken. If the parameter cannot be found, the
    // edited bounds are stored unclamped.
    const bool ranged = parameter_api_getinfo(map->patcher, dst, &info) == 0;
    {
        std::unique_lock<std::shared_mutex> g(map->store->lock);
        MapRecord* stored = find_record(map, type, dst);
        if (!stored)
            return -1;
        // Has to be worked out before the record is overwritten. An edit that leaves the bounds
        // alone does not clamp them, even if they lie outside the range.
        const bool bounds_changed = std::fabs(stored->min - r.min) > kEpsilon || std::fabs(stored->raz - r.raz) > kEpsilon;
        object* patcher_of_record = stored->patcher;
        *stored = r;
        stored->patcher = patcher_of_record;
        // Edited bounds stay inside the parameter's own range.
        if (bounds_changed && ranged) {
            // Each bound is clamped by itself, so the direction survives: in a range of 0 to 127,
            // bounds of 200 and -10 become 127 and 0.
            const double lo = std::fmin(info.minimum, info.maximum);
            const double hi = std::fmax(info.minimum, info.maximum);
            stored->min = std::fmin(std::fmax(stored->min, lo), hi);
            stored->raz = std::fmin(std::fmax(stored->raz, lo), hi);
        }
    }
    map_changed(map);
    return 0;
}

void parameter_map_appendtodictionary(object* patcher, t_dictionary* d)
{
    t_parameter_map* map = is_top(patcher) && d ? map_of(patcher, false) : nullptr;
    if (map && map->store)
        append_entry(map, d);
}

t_kiv_err parameter_map_fromdictionary_direct(object* patcher, t_dictionary* d, t_atom_long check)
{
    if (!is_top(patcher) || !d)
        return -1;
    object* entry = nullptr;
    // A dictionary without the entry counts as success and leaves the present mappings untouched;
    // only an entry that is there replaces them.
    if (dictionary_getdictionary(d, gensym("parameter_map"), &entry) != 0 || !entry)
        return 0;
    t_parameter_map* map = map_of(patcher, true);
    if (!map || !map->store)
        return -1;
    replace_all(map, reinterpret_cast<t_dictionary*>(entry), check != 0);
    return 0;
}

}  // extern "C"

extern "C" {

object* parameter_map_getmap(object* patcher, t_atom_long create)
{
    return patcher ? reinterpret_cast<object*>(map_of(patcher, create != 0)) : nullptr;
}

// Returns one full-form dictionary per mapping, by type and then in stored order. The array and
// its dictionaries are left to the caller to free. Null with a count of 0 means there are none.
t_dictionary** parameter_map_getmappings(object* patcher, t_atom_long* count)
{
    if (count)
        *count = 0;
    t_parameter_map* map = patcher ? map_of(patcher, false) : nullptr;
    if (!map || !map->store || !count)
        return nullptr;
    std::vector<t_dictionary*> out;
    {
        std::shared_lock<std::shared_mutex> g(map->store->lock);
        for (const auto& [type, records] : map->store->types)
            for (const MapRecord& r : records)
                out.push_back(record_to(r, true));
    }
    if (out.empty())
        return nullptr;
    auto** list = reinterpret_cast<t_dictionary**>(sysmem_newptr(static_cast<long>(out.size() * sizeof(t_dictionary*))));
    // Without the array nobody could reach the dictionaries already made, so they are freed here.
    if (!list) {
        for (t_dictionary* d : out)
            object_free(d);
        return nullptr;
    }
    std::copy(out.begin(), out.end(), list);
    *count = static_cast<t_atom_long>(out.size());
    return list;
}

}  // extern "C"
