// The dictionary forms of mappings: one mapping (the full form names its type and destination,
// the short form leaves them to the keys around it) and the "parameter_map" entry of saved
// patchers and mapping files, read from outside data.
#include <cmath>

#include "kiv/dictionary.h"
#include "map/map_internal.h"

namespace kiv::params {

// Null srctype or dstname means the name is read from the dictionary; a name passed in wins over
// one stored there. On false, r may be partly filled and must not be used.
bool record_from(t_dictionary* d, symbol* srctype, symbol* dstname, MapRecord& r)
{
    if (!d)
        return false;
    r = MapRecord{};
    if (dictionary_getsym(d, gensym("srcname"), &r.srcname) != 0 || !usable_name(r.srcname))
        return false;
    r.srctype = srctype;
    r.dstname = dstname;
    if (!r.srctype && dictionary_getsym(d, gensym("srctype"), &r.srctype) != 0)
        return false;
    if (!r.dstname && dictionary_getsym(d, gensym("dstname"), &r.dstname) != 0)
        return false;
    // Also covers names passed in, which read_entry takes from the keys of outside data.
    if (!usable_name(r.srctype) || !usable_name(r.dstname))
        return false;
    dictionary_getdeffloat(d, gensym("min"), &r.min, 0.0);
    dictionary_getdeffloat(d, gensym("raz"), &r.raz, 1.0);
    // The defaults here and below must agree with what record_to leaves out: a missing scale means
    // 1.0.
    dictionary_getdeffloat(d, gensym("scale"), &r.scale, 1.0);
    // Written as a float, read as an integer.
    t_atom_long v = 0;
    dictionary_getdeflong(d, gensym("steps"), &v, 0);
    r.steps = static_cast<long>(v);
    dictionary_getdeflong(d, gensym("flags"), &v, 0);
    r.flags = static_cast<int32_t>(v);
    // A missing entry means active, and any nonzero number becomes 1.
    dictionary_getdeflong(d, gensym("active"), &v, 1);
    r.active = v != 0 ? 1 : 0;
    dictionary_getdeflong(d, gensym("relative"), &v, 0);
    r.relative = static_cast<uint32_t>(v);
    // "toggle" counts only when "trigger" is absent: trigger 0 beside toggle 1 gives 0. record_to
    // writes just "trigger".
    if (dictionary_getlong(d, gensym("trigger"), &v) != 0)
        dictionary_getdeflong(d, gensym("toggle"), &v, 0);
    r.trigger = static_cast<uint32_t>(v);
    dictionary_getdeflong(d, gensym("pickup"), &v, 0);
    r.pickup = static_cast<uint32_t>(v);
    return true;
}

// Returns a new dictionary that the caller must free or hand over. Settings at their defaults are
// omitted, and record_from restores them.
t_dictionary* record_to(const MapRecord& r, bool full)
{
    t_dictionary* d = dictionary_new();
    if (full)
        dictionary_appendsym(d, gensym("srctype"), r.srctype);
    dictionary_appendsym(d, gensym("srcname"), r.srcname);
    if (full)
        dictionary_appendsym(d, gensym("dstname"), r.dstname);
    dictionary_appendfloat(d, gensym("min"), r.min);
    dictionary_appendfloat(d, gensym("raz"), r.raz);
    // A scale within kEpsilon of 1 is dropped and reads back as exactly 1.0.
    if (std::fabs(r.scale - 1.0) > kEpsilon)
        dictionary_appendfloat(d, gensym("scale"), r.scale);
    if (r.steps)
        dictionary_appendfloat(d, gensym("steps"), static_cast<double>(r.steps));
    if (r.flags)
        dictionary_appendlong(d, gensym("flags"), r.flags);
    if (!r.active)
        dictionary_appendlong(d, gensym("active"), 0);
    if (r.relative)
        dictionary_appendlong(d, gensym("relative"), r.relative);
    if (r.trigger)
        dictionary_appendlong(d, gensym("trigger"), r.trigger);
    if (r.pickup)
        dictionary_appendlong(d, gensym("pickup"), r.pickup);
    return d;
}

// Walks type, then destination, then mapping, and skips whatever can't be read without giving up
// on the rest. The record passed to take is a local, so take must copy what it keeps.
void read_entry(t_dictionary* entry, const std::function<void(const MapRecord&)>& take)
{
    long ntypes = 0;
    symbol** types = nullptr;
    if (!entry || dictionary_getkeys_ordered(entry, &ntypes, &types) != 0)
        return;
    for (long i = 0; i < ntypes; ++i) {
        object* per_type = nullptr;
        if (dictionary_getdictionary(entry, types[i], &per_type) != 0 || !per_type)
            continue;
        auto* pt = reinterpret_cast<t_dictionary*>(per_type);
        long ndst = 0;
        symbol** dsts = nullptr;
        if (dictionary_getkeys_ordered(pt, &ndst, &dsts) != 0)
            continue;
        for (long k = 0; k < ndst; ++k) {
            object* one = nullptr;
            MapRecord r;
            if (dictionary_getdictionary(pt, dsts[k], &one) == 0 && one &&
                record_from(reinterpret_cast<t_dictionary*>(one), types[i], dsts[k], r))
                take(r);
        }
        // Each key array is freed against the dictionary it came from, the inner one before the
        // next type is read.
        if (dsts)
            dictionary_freekeys(pt, ndst, dsts);
    }
    if (types)
        dictionary_freekeys(entry, ntypes, types);
}

}  // namespace kiv::params
