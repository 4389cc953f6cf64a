// The value classes. Dictionaries and strings are the kernel's own classes; the named-value
// boxes built on them are not part of the program yet, so set-up has nothing to add.
#include "valueobj/valueobj.h"

#include <mutex>
#include <shared_mutex>

#include "kiv/registry.h"
#include "objects/obex_internal.h"
#include "registry/registry_internal.h"

namespace {

// The object of the class registered under the name in the namespace, retained; null when
// there is none or its last reference is going meanwhile.
void* findregistered_retain(const char* name_space, const char* classname, symbol* name)
{
    if (!name)
        return nullptr;
    using namespace kiv::objects;
    symbol* ns = gensym(name_space);
    symbol* key = resolve_lookup_name(ns, name);
    if (!key)
        return nullptr;
    std::shared_lock<std::shared_mutex> guard(registry_guard(key));
    reg_object* reg = table_registration(namespace_table(ns, true), key);
    void* x = reg ? reg->object : nullptr;
    if (!x || object_classname(x) != gensym(classname))
        return nullptr;
    obex_info* info = object_obex_info(x);
    return info && registry_try_retain(info) ? x : nullptr;
}

}  // namespace

extern "C" {

void arrayobj_initclass(void) {}
void dictobj_initclass(void) {}
void stringobj_initclass(void) {}

void* arrayobj_findregistered_retain(symbol* name)
{
    return findregistered_retain("array", "array", name);
}

void* stringobj_findregistered_retain(symbol* name)
{
    return findregistered_retain("string", "string", name);
}

}  // extern "C"
