// The name table of a hub holder and its reverse table, and the lookup that makes them with
// the hub.
#include <cstdio>

#include "hub/param_hub.h"
#include "kiv/jdevicefile.h"
#include "kiv/obex.h"
#include "kiv/params.h"
#include "kiv/registry.h"

namespace kiv::params {

namespace {

// Gives a patcher its parameter hub, made on demand, and two tables that belong to that patcher.
// Both tables hang on one symbol built from the patcher's address: the name table is registered
// under it, the reverse table sits in its binding. A lookup returns the hub stored on the patcher,
// and only a nonzero create makes what is absent, tables first. Without a patcher the lookups
// answer null.
symbol* table_namespace()
{
    static symbol* const s = gensym("\"parameter\"");
    return s;
}

symbol* hash_key()
{
    static symbol* const s = gensym("_parameter_hash");
    return s;
}

}  // namespace

symbol* param_object_patcher_to_hashtab_name(object* patcher)
{
    if (!patcher)
        return param_syms().empty;
    char text[64];
    std::snprintf(text, sizeof text, "__parameter_%p", static_cast<void*>(patcher));
    return gensym(text);
}

t_hashtab* hub_name_table(object* patcher)
{
    if (!patcher)
        return nullptr;
    return static_cast<t_hashtab*>(object_findregistered(table_namespace(), param_object_patcher_to_hashtab_name(patcher)));
}

t_hashtab* hub_reverse_table(object* patcher)
{
    if (!patcher)
        return nullptr;
    return static_cast<t_hashtab*>(param_object_patcher_to_hashtab_name(patcher)->binding);
}

// The key is the parameter's address as text, so it stays the same when the parameter is renamed.
symbol* reverse_key(const t_param_object* x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(x));
    return gensym(text);
}

void param_hub_delete_hash(object* patcher)
{
    // The table is looked up while it is still registered; after the unregister below, the name no
    // longer leads to it.
    t_hashtab* table = hub_name_table(patcher);
    object_obex_chuck(patcher, hash_key());
    symbol* name = param_object_patcher_to_hashtab_name(patcher);
    if (auto* reverse = static_cast<t_hashtab*>(name->binding)) {
        // The binding is cleared before the free, so a lookup during it gets null and not a dying
        // table.
        name->binding = nullptr;
        object_free(reverse);
    }
    if (table) {
        object_unregister(table);
        // The parameters stay with whoever holds them: the boxes, or the hub that owns them.
        hashtab_chuck(table);
    }
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

object* parameter_get_hub_for_patcher(object* patcher, t_atom_long create)
{
    void* hub = nullptr;
    if (!patcher)
        return nullptr;
    if (object_obex_lookup(patcher, param_syms().hub_key, &hub) == 0 && hub)
        return static_cast<object*>(hub);
    if (!create)
        return nullptr;
    // The tables are in place before the hub's constructor runs. If no hub comes of it they stay,
    // and the next creating call finds and reuses them.
    if (!hub_name_table(patcher)) {
        t_hashtab* table = hashtab_new(0);
        symbol* name = param_object_patcher_to_hashtab_name(patcher);
        auto* registered = static_cast<object*>(object_register(table_namespace(), name, table));
        object_obex_storeflags(patcher, hash_key(), registered, 0);
        t_hashtab* reverse = hashtab_new(0);
        hashtab_flags(reverse, HASHTAB_FLAG_SILENT);
        name->binding = reverse;
    }
    auto* made = static_cast<object*>(object_new(param_syms().nobox, gensym("param_hub"), patcher));
    if (!made)
        return nullptr;
    object_obex_storeflags(patcher, param_syms().hub_key, made, 0);
    object_attach_byptr_register(patcher, made, param_syms().nobox);
    return made;
}

}  // extern "C"
