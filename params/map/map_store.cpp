// Stored mappings of a top-level patcher: their dictionary form, the controller's direct edits,
// the "parameter_map" entry of the saved patcher, and undoable deletion.
#include <cmath>

#include "kiv/atom.h"
#include "kiv/dictionary.h"
#include "kiv/jaccess.h"
#include "kiv/jtree.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/symbol.h"
#include "map/map_internal.h"

namespace kiv::params {
namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

symbol* sym(const char* s)
{
    return gensym(s);
}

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

MapRecord* find(t_parameter_map* map, symbol* type, symbol* dst)
{
    if (std::vector<MapRecord>* records = records_of(map, type, false))
        for (MapRecord& r : *records)
            if (r.dstname == dst)
                return &r;
    return nullptr;
}

bool remove(t_parameter_map* map, symbol* type, symbol* dst)
{
    std::vector<MapRecord>* records = records_of(map, type, false);
    if (!records)
        return false;
    for (auto it = records->begin(); it != records->end(); ++it) {
        if (it->dstname == dst) {
            records->erase(it);
            if (records->empty()) {
                auto& types = map->store->types;
                for (auto t = types.begin(); t != types.end(); ++t)
                    if (t->first == type) {
                        types.erase(t);
                        break;
                    }
            }
            return true;
        }
    }
    return false;
}

bool store(t_parameter_map* map, const MapRecord& r)
{
    if (!map || !source_registered(r.srctype))
        return false;
    remove(map, r.srctype, r.dstname);
    records_of(map, r.srctype, true)->push_back(r);
    return true;
}

bool usable_name(symbol* s)
{
    return s && s->name && *s->name;
}

// A record from a mapping dictionary; the names come from the arguments when given.
bool record_from(t_dictionary* d, symbol* srctype, symbol* dstname, MapRecord& r)
{
    if (!d)
        return false;
    r = MapRecord{};
    if (dictionary_getsym(d, sym("srcname"), &r.srcname) != 0 || !usable_name(r.srcname))
        return false;
    r.srctype = srctype;
    r.dstname = dstname;
    if (!r.srctype && dictionary_getsym(d, sym("srctype"), &r.srctype) != 0)
        return false;
    if (!r.dstname && dictionary_getsym(d, sym("dstname"), &r.dstname) != 0)
        return false;
    if (!usable_name(r.srctype) || !usable_name(r.dstname))
        return false;
    dictionary_getdeffloat(d, sym("min"), &r.min, 0.0);
    dictionary_getdeffloat(d, sym("raz"), &r.raz, 1.0);
    dictionary_getdeffloat(d, sym("scale"), &r.scale, 1.0);
    // Written as a float, read as an integer (saturating, never out of range).
    t_atom_long v = 0;
    dictionary_getdeflong(d, sym("steps"), &v, 0);
    r.steps = static_cast<long>(v);
    dictionary_getdeflong(d, sym("flags"), &v, 0);
    r.flags = static_cast<int32_t>(v);
    dictionary_getdeflong(d, sym("active"), &v, 1);
    r.active = v != 0 ? 1 : 0;
    dictionary_getdeflong(d, sym("relative"), &v, 0);
    r.relative = static_cast<uint32_t>(v);
    if (dictionary_getlong(d, sym("trigger"), &v) != 0)
        dictionary_getdeflong(d, sym("toggle"), &v, 0);
    r.trigger = static_cast<uint32_t>(v);
    dictionary_getdeflong(d, sym("pickup"), &v, 0);
    r.pickup = static_cast<uint32_t>(v);
    return true;
}

// The dictionary form; the full form carries the two names as well.
t_dictionary* record_to(const MapRecord& r, bool full)
{
    t_dictionary* d = dictionary_new();
    if (full)
        dictionary_appendsym(d, sym("srctype"), r.srctype);
    dictionary_appendsym(d, sym("srcname"), r.srcname);
    if (full)
        dictionary_appendsym(d, sym("dstname"), r.dstname);
    dictionary_appendfloat(d, sym("min"), r.min);
    dictionary_appendfloat(d, sym("raz"), r.raz);
    if (std::fabs(r.scale - 1.0) > kEpsilon)
        dictionary_appendfloat(d, sym("scale"), r.scale);
    if (r.steps)
        dictionary_appendfloat(d, sym("steps"), static_cast<double>(r.steps));
    if (r.flags)
        dictionary_appendlong(d, sym("flags"), r.flags);
    if (!r.active)
        dictionary_appendlong(d, sym("active"), 0);
    if (r.relative)
        dictionary_appendlong(d, sym("relative"), r.relative);
    if (r.trigger)
        dictionary_appendlong(d, sym("trigger"), r.trigger);
    if (r.pickup)
        dictionary_appendlong(d, sym("pickup"), r.pickup);
    return d;
}

bool is_top(object* patcher)
{
    return patcher &&
           reinterpret_cast<object*>(jpatcher_gettoppatcher(reinterpret_cast<t_jpatcher*>(patcher))) == patcher;
}

}  // namespace
}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_atom_long parameter_map_ismapped(object* patcher, symbol* type, symbol* dstname)
{
    return dstname && find(map_of(patcher, false), type, dstname) ? 1 : 0;
}

t_atom_long parameter_map_mapcount_forsource(object* patcher, symbol* type)
{
    const std::vector<MapRecord>* records = records_of(map_of(patcher, false), type, false);
    return records ? static_cast<t_atom_long>(records->size()) : 0;
}

t_kiv_err parameter_map_docreate_direct(object* patcher, t_dictionary* d)
{
    t_parameter_map* map = map_of(patcher, false);
    MapRecord r;
    if (!map || !record_from(d, nullptr, nullptr, r) || !store(map, r))
        return -1;
    map_changed(map);
    return 0;
}

t_kiv_err parameter_map_dodelete_direct(object* patcher, t_dictionary* d)
{
    t_parameter_map* map = map_of(patcher, false);
    symbol* type = nullptr;
    symbol* dst = nullptr;
    if (!map || !d || dictionary_getsym(d, sym("srctype"), &type) != 0 ||
        dictionary_getsym(d, sym("dstname"), &dst) != 0 || !remove(map, type, dst))
        return -1;
    map_changed(map);
    return 0;
}

t_kiv_err parameter_map_doupdate_direct(object* patcher, t_dictionary* before, t_dictionary* after)
{
    t_parameter_map* map = map_of(patcher, false);
    symbol* type = nullptr;
    symbol* dst = nullptr;
    MapRecord r;
    if (!map || !before || dictionary_getsym(before, sym("srctype"), &type) != 0 ||
        dictionary_getsym(before, sym("dstname"), &dst) != 0 || !record_from(after, nullptr, nullptr, r))
        return -1;
    MapRecord* stored = find(map, type, dst);
    if (!stored)
        return -1;
    *stored = r;
    map_changed(map);
    return 0;
}

void parameter_map_appendtodictionary(object* patcher, t_dictionary* d)
{
    t_parameter_map* map = is_top(patcher) && d ? map_of(patcher, false) : nullptr;
    if (!map || !map->store || map->store->types.empty())
        return;
    t_dictionary* entry = dictionary_new();
    for (const auto& [type, records] : map->store->types) {
        t_dictionary* per_type = dictionary_new();
        for (const MapRecord& r : records)
            dictionary_appenddictionary(per_type, r.dstname, reinterpret_cast<object*>(record_to(r, false)));
        dictionary_appenddictionary(entry, type, reinterpret_cast<object*>(per_type));
    }
    dictionary_appenddictionary(d, sym("parameter_map"), reinterpret_cast<object*>(entry));
}

t_kiv_err parameter_map_fromdictionary_direct(object* patcher, t_dictionary* d, t_atom_long check)
{
    if (!is_top(patcher) || !d)
        return -1;
    object* entry = nullptr;
    if (dictionary_getdictionary(d, sym("parameter_map"), &entry) != 0 || !entry)
        return 0;
    t_parameter_map* map = map_of(patcher, true);
    if (!map || !map->store)
        return -1;
    map->store->types.clear();
    auto* mappings = reinterpret_cast<t_dictionary*>(entry);
    long ntypes = 0;
    symbol** types = nullptr;
    dictionary_getkeys_ordered(mappings, &ntypes, &types);
    for (long i = 0; i < ntypes; ++i) {
        object* per_type = nullptr;
        if (dictionary_getdictionary(mappings, types[i], &per_type) != 0 || !per_type)
            continue;
        auto* pt = reinterpret_cast<t_dictionary*>(per_type);
        long ndst = 0;
        symbol** dsts = nullptr;
        dictionary_getkeys_ordered(pt, &ndst, &dsts);
        for (long k = 0; k < ndst; ++k) {
            object* one = nullptr;
            MapRecord r;
            if (dictionary_getdictionary(pt, dsts[k], &one) != 0 ||
                !record_from(reinterpret_cast<t_dictionary*>(one), types[i], dsts[k], r))
                continue;
            if (check && !parameter_api_box_fromparamname(patcher, r.dstname))
                continue;
            store(map, r);
        }
        if (dsts)
            dictionary_freekeys(pt, ndst, dsts);
    }
    if (types)
        dictionary_freekeys(mappings, ntypes, types);
    map_changed(map);
    return 0;
}

t_kiv_err parameter_map_deletemap_forsource(object* patcher, symbol* type, symbol* dstname)
{
    t_parameter_map* map = patcher ? map_of(patcher, false) : nullptr;
    if (!map)
        return -1;
    const MapRecord* r = find(map, type, dstname);
    if (!r)
        return 255;
    // The controller records the deletion as one undo step and calls back to apply it.
    object* controller = jpatcher_get_controller(map->patcher);
    method fn = controller ? zgetfn(controller, sym("mapping_delete")) : nullptr;
    if (!fn)
        return -1;
    t_dictionary* d = record_to(*r, true);
    atom a;
    atom_setobj(&a, d);
    using Gimme = t_kiv_err (*)(object*, symbol*, t_atom_long, atom*);
    const t_kiv_err result =
        reinterpret_cast<Gimme>(reinterpret_cast<void (*)()>(fn))(controller, sym("mapping_delete"), 1, &a);
    object_free(d);
    return result;
}

}  // extern "C"
