// The process-wide table of global patcher names ("__pattr_marker_tab" in "nobox"), freed
// by the patcher layer's quit task.
#include <cstdio>
#include <string>

#include "jpatcher/jpatcher_internal.h"
#include "kiv/hashtab.h"
#include "kiv/quittask.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"

namespace kiv::patcher {
namespace {

// Gives each named patcher a table entry of its own: setting a name first drops the patcher's old
// entry, then stores it by reference under the first variant no other patcher holds.
// make_globalname_table must run before a name can be set; once the quit task has run, lookups
// answer null and setting returns -1.
constexpr t_atom_long kTableSlots = 497;

t_hashtab* s_names = nullptr;

t_jpatcher* holder(symbol* name)
{
    void* held = nullptr;
    if (!s_names || hashtab_lookup(s_names, name, &held) != 0)
        return nullptr;
    return static_cast<t_jpatcher*>(held);
}

void free_names(void*)
{
    if (!s_names)
        return;
    // s_names is cleared first, so a lookup made while the table is being freed finds none.
    t_hashtab* names = s_names;
    s_names = nullptr;
    object_unregister(names);
    object_free(names);
}

}  // namespace

void make_globalname_table()
{
    if (s_names)
        return;
    s_names = hashtab_new(kTableSlots);
    object_register(gensym("nobox"), gensym("__pattr_marker_tab"), s_names);
    quittask_install(free_names, nullptr);
}

void remove_globalpatchername(t_jpatcher* x)
{
    symbol* name = x->globalpatchername;
    if (!name || !*name->name)
        return;
    // An entry that another patcher holds under this name stays.
    if (holder(name) == x)
        hashtab_chuckkey(s_names, name);
    x->globalpatchername = gensym("");
}

t_kiv_err set_globalpatchername(t_jpatcher* x, symbol* name)
{
    if (!s_names)
        return -1;
    remove_globalpatchername(x);
    if (!name || !*name->name)
        return 0;
    symbol* unique = jpatcher_uniqueglobalpatchername(x, name);
    hashtab_storeflags(s_names, unique, x, HASHTAB_FLAG_REFERENCE);
    x->globalpatchername = unique;
    return 0;
}

}  // namespace kiv::patcher

extern "C" {

symbol* jpatcher_uniqueglobalpatchername(t_jpatcher* x, symbol* name)
{
    using namespace kiv::patcher;
    if (!name)
        return nullptr;
    symbol* candidate = name;
    for (long n = 1;; ++n) {
        t_jpatcher* held = holder(candidate);
        // x's own entry counts as free. With "main" held by others, "main[1]" is tried, then
        // "main[2]"; the suffix goes on the given name, not on the last candidate.
        if (!held || held == x)
            return candidate;
        candidate = gensym((std::string(name->name) + "[" + std::to_string(n) + "]").c_str());
    }
}

t_jpatcher* jpatcher_fromglobalpatchername(symbol* name)
{
    return name ? kiv::patcher::holder(name) : nullptr;
}

}
