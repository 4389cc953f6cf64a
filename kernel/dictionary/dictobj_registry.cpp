// Named dictionaries in the "dictionary" namespace, with references counted by the object
// layer.
#include <mutex>
#include <shared_mutex>

#include "kiv/dictformat.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/registry.h"
#include "objects/obex_internal.h"
#include "registry/registry_internal.h"

namespace {

symbol* dictionary_namespace()
{
    static symbol* const s = gensym("dictionary");
    return s;
}

}  // namespace

extern "C" {

t_dictionary* dictobj_register(t_dictionary* d, symbol** name)
{
    if (!d || !name)
        return nullptr;
    if (!*name || !(*name)->name[0])
        *name = symbol_unique();
    return static_cast<t_dictionary*>(object_register(dictionary_namespace(), *name, d));
}

t_dictionary* dictobj_findregistered_retain(symbol* name)
{
    if (!name)
        return nullptr;
    using namespace kiv::objects;
    symbol* ns = dictionary_namespace();
    symbol* key = resolve_lookup_name(ns, name);
    if (!key)
        return nullptr;
    t_hashtab* table = namespace_table(ns, true);
    // Found and retained under the registration's guard, and only while a reference is left:
    // a dictionary whose last reference goes meanwhile is being freed and is not handed out.
    std::shared_lock<std::shared_mutex> guard(registry_guard(key));
    reg_object* reg = table_registration(table, key);
    void* d = reg ? reg->object : nullptr;
    if (!d || object_classname(d) != gensym("dictionary"))
        return nullptr;
    obex_info* info = object_obex_info(d);
    if (!info || !registry_try_retain(info))
        return nullptr;
    return static_cast<t_dictionary*>(d);
}

t_kiv_err dictobj_release(t_dictionary* d)
{
    if (!d)
        return -1;
    object_release(d);
    return 0;
}

}  // extern "C"
