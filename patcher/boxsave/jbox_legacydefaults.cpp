// Boxes from files of the older look keep it: their class's legacy defaults are filled into
// the entry before the box reads it.
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/hashtab.h"
#include "kiv/jboxsave.h"
#include "kiv/jconvert.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

constexpr t_atom_long kFillAlways = 1;

bool has_legacydefault(t_jbox* b, symbol* name)
{
    return object_attr_get(b, name) && object_attr_attr_get(b, name, gensym("legacydefault")) &&
           object_attr_attr_getlong(b, name, gensym("legacyexception")) == 0;
}

// Some key of the entry names an attribute with a legacy default that is no exception.
bool triggered(t_jbox* b, t_dictionary* d)
{
    long count = 0;
    symbol** keys = nullptr;
    bool hit = false;
    if (dictionary_getkeys(d, &count, &keys) == 0 && keys) {
        for (long i = 0; i < count && !hit; ++i)
            hit = has_legacydefault(b, keys[i]);
        dictionary_freekeys(d, count, keys);
    }
    return hit;
}

}  // namespace

extern "C" void jbox_processlegacydefaults(t_jbox* b, struct _dictionary* d, t_atom_long flags)
{
    if (!b || !d || jpatcher_dictionary_modernui(nullptr) != 0)
        return;
    if (!(flags & kFillAlways) && !triggered(b, d))
        return;
    auto table = static_cast<t_hashtab*>(class_extra_lookup(object_class(b), gensym("legacydefaults")));
    t_atom_long count = 0;
    symbol** names = nullptr;
    if (!table || hashtab_getkeys(table, &count, &names) != 0 || !names)
        return;
    for (t_atom_long i = 0; i < count; ++i) {
        symbol* key = nullptr;
        if (hashtab_lookupsym(table, names[i], &key) != 0 || !key || dictionary_hasentry(d, names[i]))
            continue;
        long ac = 0;
        atom* av = nullptr;
        if (object_attr_attr_getvalueof(b, names[i], gensym("legacydefault"), &ac, &av) == 0 && ac > 0)
            dictionary_appendatoms(d, key, ac, av);
        if (av)
            sysmem_freeptr(av);
    }
    sysmem_freeptr(names);
}
