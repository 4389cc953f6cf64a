// Reading a box entry's instance attributes, frozen names and saved attribute-attributes;
// the last two wait in the box until jbox_ready.
#include "boxsave/boxsave_internal.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/command.h"
#include "kiv/dictionary.h"
#include "kiv/jboxsave.h"
#include "kiv/jdefaults.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/literal_symbol.h"

using kiv::patcher::lit;

namespace kiv::patcher {
namespace {

// Instance attributes are added to the box at once, while frozen names and saved
// attribute-attributes are stored on it under two keys of their own. freeze_pending_attributes and
// jbox_process_saved_attr_attributes later take those records off the box, apply them and free
// them, so a second call finds nothing to do. Both must run after the attributes they name exist
// and have their loaded values.
constexpr long kHidden = 0x300;

symbol* pending_key()
{
    static symbol* s = gensym("frozen_pendingattrs");
    return s;
}

symbol* saved_key()
{
    static symbol* s = gensym("saved_attribute_attributes");
    return s;
}

t_dictionary* nested(t_dictionary* d, symbol* key)
{
    object* value = nullptr;
    // A key that holds something other than a dictionary is treated like a missing key.
    if (!d || !dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &value) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary*>(value);
}

bool holds_object(long ac, const atom* av)
{
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_object)
            return true;
    return false;
}

template <class T>
T* obex_take(t_jbox* b, symbol* key)
{
    void* value = nullptr;
    if (object_obex_lookup(b, key, &value) != 0 || !value)
        return nullptr;
    // The record is detached before it is returned, so the caller owns it and must free it.
    object_obex_chuck(b, key);
    return static_cast<T*>(value);
}

}  // namespace

void set_attr_attr(t_jbox* b, symbol* name, symbol* attrattr, symbol* type, long ac, atom* av)
{
    // This must come before the lookup below, which then finds the box's own copy; otherwise the
    // change could reach the attribute shared through the class.
    if (object_attr_enforcelocal(b, name) != 0)
        return;
    void* attr = object_attr_get(b, name);
    if (object_attr_get(attr, attrattr))
        object_attr_setvalueof(attr, attrattr, ac, av);
    else
        object_attr_addattr_atoms(b, name, attrattr, type, 0, ac, av);
}

void pend_frozen_attributes(t_jbox* b, t_dictionary* d)
{
    long ac = 0;
    atom* av = nullptr;
    if (!b || !d || dictionary_getatoms(d, lit<"frozen_box_attributes">(), &ac, &av) != 0 || ac < 1)
        return;
    void* list = nullptr;
    // A list already waiting is reused, so a second call adds its names to the first ones.
    if (object_obex_lookup(b, pending_key(), &list) != 0 || !list) {
        list = linklist_new();
        if (!list)
            return;
        // The list holds symbols it does not own; the flag keeps freeing the list from freeing
        // them.
        linklist_flags(static_cast<t_linklist*>(list), LINKLIST_FLAG_REFERENCE);
        object_obex_store(b, pending_key(), static_cast<object*>(list));
    }
    for (long i = 0; i < ac; ++i) {
        symbol* name = atom_getsym(av + i);
        if (name && name->name[0])
            linklist_append(static_cast<t_linklist*>(list), name);
    }
}

void freeze_pending_attributes(t_jbox* b)
{
    auto list = obex_take<t_linklist>(b, pending_key());
    if (!list)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        object_attr_freeze(b, static_cast<symbol*>(linklist_getindex(list, i)), 1);
    object_free(list);
}

}  // namespace kiv::patcher

extern "C" {

void jbox_getinstanceattributes(t_jbox* b, struct _dictionary* d)
{
    using namespace kiv::patcher;
    t_dictionary* instance = b ? nested(d, lit<"instance_attributes">()) : nullptr;
    if (!instance)
        return;
    long count = 0;
    symbol** keys = nullptr;
    // The ordered keys make the attributes get added in the order the entry has them.
    if (dictionary_getkeys_ordered(instance, &count, &keys) != 0 || !keys)
        return;
    atom one;
    atom_setlong(&one, 1);
    for (long i = 0; i < count; ++i) {
        // A name the box already has stays the box's own; strings become symbols, and other
        // objects, which the entry owns, are not kept.
        long ac = 0;
        atom* av = nullptr;
        if (object_attr_get(b, keys[i]) || dictionary_copyatoms_ext(instance, keys[i], 1, &ac, &av) != 0)
            continue;
        if (!holds_object(ac, av) && object_addattr_atoms(b, keys[i], lit<"atom">(), kHidden, ac, av) == 0)
            object_attr_addattr_atoms(b, keys[i], lit<"instanceattr">(), lit<"long">(), 0, 1, &one);
        if (av)
            sysmem_freeptr(av);
    }
    dictionary_freekeys(instance, count, keys);
}

void jbox_cache_saved_attr_attributes(t_jbox* b, struct _dictionary* d)
{
    using namespace kiv::patcher;
    t_dictionary* saved = b ? nested(d, saved_key()) : nullptr;
    if (!saved)
        return;
    t_dictionary* holder = dictionary_new();
    // The entry keeps its own dictionary, so the box stores a clone that does not depend on how
    // long the entry lives.
    t_dictionary* clone = dictionary_clone(saved);
    if (!holder || !clone) {
        object_free(holder);
        object_free(clone);
        return;
    }
    // The clone is wrapped under the same key it had in the entry, and the wrapper is what
    // object_process_saved_attr_attributes later receives.
    dictionary_appenddictionary(holder, saved_key(), reinterpret_cast<object*>(clone));
    // Any earlier record is removed first, so a second call replaces it, unlike the frozen names,
    // which add up.
    object_obex_chuck(b, saved_key());
    object_obex_store(b, saved_key(), reinterpret_cast<object*>(holder));
}

void jbox_process_saved_attr_attributes(t_jbox* b)
{
    using namespace kiv::patcher;
    auto holder = b ? obex_take<t_dictionary>(b, saved_key()) : nullptr;
    if (!holder)
        return;
    object_process_saved_attr_attributes(b, holder);
    object_free(holder);
}

}
