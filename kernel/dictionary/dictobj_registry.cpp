// Named dictionaries in the "dictionary" namespace, with references counted by the object
// layer.
#include "kiv/dictformat.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/registry.h"
#include "registry/registry_internal.h"

namespace {

symbol* dictionary_namespace()
{
    // Looked up on the first call and kept; initialization of a function-local static is
    // thread-safe.
    static symbol* const s = gensym("dictionary");
    return s;
}

}  // namespace

extern "C" {

t_dictionary* dictobj_register(t_dictionary* d, symbol** name)
{
    if (!d || !name)
        return nullptr;
    // A null or empty name is replaced by a unique one, written back before registering, so the
    // caller holds the key whatever the registration returns.
    if (!*name || !(*name)->name[0])
        *name = symbol_unique();
    return static_cast<t_dictionary*>(object_register(dictionary_namespace(), *name, d));
}

t_dictionary* dictobj_findregistered_retain(symbol* name)
{
    return static_cast<t_dictionary*>(
        kiv::objects::registry_find_retain(dictionary_namespace(), gensym("dictionary"), name));
}

t_kiv_err dictobj_release(t_dictionary* d)
{
    if (!d)
        return -1;
    // The object layer's answer is not passed on: 0 only means that d was not null.
    object_release(d);
    return 0;
}

}  // extern "C"
