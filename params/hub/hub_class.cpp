// The hub object: creation for a holder patcher, its methods, one hub per patcher tree, and
// freeing.
#include <atomic>

#include "classes/method_call.h"
#include "hub/hub_filerefs.h"
#include "hub/hub_host.h"
#include "hub/hub_persistence.h"
#include "hub/hub_remotes.h"
#include "hub/hub_restore.h"
#include "hub/param_hub.h"
#include "kiv/jdevicefile.h"
#include "kiv/jloadbang.h"
#include "kiv/jnameload.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/params.h"
#include "kiv/registry.h"
#include "kiv/sched.h"

namespace kiv::params {

namespace {

using kiv::objects::as_method;

// Null until param_hub_init has registered the class; until then as_hub answers null for every
// object.
kivclass* s_hub_class = nullptr;

void valuechanged_qfn(t_param_hub* x)
{
    // Reading and clearing the flag is one atomic step, so a change set by another thread in
    // between is not lost. The old flag travels with the notice.
    static symbol* const s = gensym("param_valuechanged");
    // Values are set on host threads too.
    const t_atom_long flag = std::atomic_ref<char>(x->visible_value_changed).exchange(0);
    object_notify(x, s, reinterpret_cast<void*>(flag));
}

// Builds the hub for one holder patcher. The patcher and the state are set first, because the
// steps after them work on the hub.
void* hub_new(object* patcher)
{
    auto* x = static_cast<t_param_hub*>(object_alloc(s_hub_class));
    if (!x)
        return nullptr;
    x->patcher = patcher;
    x->state = new HubState;
    object_attach_byptr_register(x, patcher, param_syms().nobox);
    x->valuechanged_qelem = qelem_new(x, reinterpret_cast<t_qelem_fn>(&valuechanged_qfn));
    param_hub_host_init(x);
    static symbol* const s_interface = gensym("##pluginterface##");
    static symbol* const s_device = gensym("##plugdevice##");
    static symbol* const s_context = gensym("plugcontext");
    void* found = nullptr;
    // The interface counts only when its plugcontext is 1, and the device is looked up only then;
    // otherwise both stay unset.
    if (object_obex_lookup(patcher, s_interface, &found) == 0 && found &&
        object_attr_getlong(found, s_context) == 1) {
        x->plug_interface = static_cast<object*>(found);
        void* device = nullptr;
        if (object_obex_lookup(patcher, s_device, &device) == 0)
            x->plug_device = static_cast<object*>(device);
    }
    if (t_hashtab* table = hub_name_table(patcher))
        object_attach_byptr(x, table);
    // Outside a patcher load, the removal of hubs further down the tree is put off instead of
    // being run from the constructor. The mark shows that it is pending, and param_hub_highlander
    // clears it.
    if (!jpatcher_loading_eventcontext()) {
        x->highlander_scheduled = 1;
        defer_low(x, as_method(&param_hub_highlander), nullptr, 0, nullptr);
    }
    return x;
}

// Releases things in order: windows and attachments first, then owned parameters, then the
// helpers' data, and the state last, because param_banks_free and its neighbours are still given
// the hub.
void hub_free(t_param_hub* x)
{
    param_hub_windows_free(x);
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    if (HubData* d = x->state->current) {
        // Parameters that are no longer valid objects are skipped, as there is nothing left to
        // detach from.
        for (t_param_object* p : d->params)
            if (!object_isnogood(p))
                object_detach_byptr(x, p);
        param_hub_detach_remotelikes(x, *d);
        if (x->owns_params) {
            // The list is emptied by the swap before any parameter is freed, so code that runs
            // during the freeing does not walk pointers to freed parameters.
            std::vector<t_param_object*> owned;
            owned.swap(d->params);
            for (t_param_object* p : owned)
                object_free(p);
        }
    }
    if (x->state->deletion_log)
        object_free(x->state->deletion_log);
    param_banks_free(x);
    param_hub_restore_free(x);
    param_hub_persistence_free(x);
    if (x->valuechanged_qelem)
        qelem_free(x->valuechanged_qelem);
    param_hub_host_free(x);
    delete x->state;
    x->state = nullptr;
}

void* hub_getowner(t_param_hub* x)
{
    return x->patcher;
}

void* hub_getscheduler(t_param_hub* x)
{
    return x->patcher ? scheduler_fromobject(x->patcher) : nullptr;
}

void* hub_has_gathered(t_param_hub* x)
{
    return reinterpret_cast<void*>(param_hub_has_gathered(x));
}

void* hub_hasparameters(t_param_hub* x)
{
    return reinterpret_cast<void*>(param_hub_hasparameters(x));
}

void hub_gather(t_param_hub* x, t_atom_long full)
{
    param_hub_gather(x, full);
}

// Works on one box. Its parameter is taken out of the box's table after being bogusified, so a
// second pass finds nothing to do.
t_atom_long bogusify_box(void*, void* target)
{
    auto* o = static_cast<object*>(target);
    void* found = nullptr;
    if (o && object_obex_lookup(o, param_syms().parameter, &found) == 0 && found) {
        param_object_bogusify(static_cast<t_param_object*>(found), o);
        object_obex_chuck(o, param_syms().parameter);
    }
    return 0;
}

void hub_bogusify(t_param_hub*, t_jpatcher* patcher)
{
    if (patcher)
        jpatcher_iterate(patcher, bogusify_box, nullptr, 11, nullptr);
}

// Opens the log of deletions. A second call keeps the log that is already open, with its entries.
void hub_logdeletions(t_param_hub* x)
{
    if (!x->state->deletion_log) {
        x->state->deletion_log = hashtab_new(0);
        hashtab_flags(x->state->deletion_log, HASHTAB_FLAG_DATA | HASHTAB_FLAG_SILENT);
    }
}

void hub_prunedeletions(t_param_hub* x)
{
    t_hashtab* log = x->state->deletion_log;
    if (!log)
        return;
    // The log leaves the state before the names are pruned, so the table being walked is no longer
    // the hub's open log. Logging stays off until hub_logdeletions is called again.
    x->state->deletion_log = nullptr;
    t_atom_long kc = 0;
    symbol** kv = nullptr;
    hashtab_getkeys(log, &kc, &kv);
    for (t_atom_long i = 0; i < kc; ++i)
        param_hub_prunename(x, kv[i]);
    // Only the key array is freed; the names in it are symbols.
    sysmem_freeptr(kv);
    object_free(log);
}

// Finds an automatable parameter by its long name while holding the state's lock. The result goes
// both to out, if given, and to the return value, and is null when nothing matches.
void* hub_getnamedparameter(t_param_hub* x, symbol* name, t_param_object** out)
{
    t_param_object* found = nullptr;
    std::lock_guard<std::recursive_mutex> guard(x->state->lock);
    if (const HubData* d = x->state->current)
        for (t_param_object* p : d->automatable)
            if (p && p->parameter_longname == name) {
                found = p;
                break;
            }
    if (out)
        *out = found;
    return found;
}

object* hook_hub(t_jpatcher* p, t_atom_long create)
{
    return parameter_get_hub_for_patcher(reinterpret_cast<object*>(p), create);
}

// A hub below the holder of its tree gives way to the holder's.
t_atom_long delete_sub_hub(t_jpatcher* p, void*)
{
    // The holder keeps its own hub, and only hubs at other patchers of the tree are removed.
    if (jpatcher_get_hubholder(p) == p)
        return 0;
    auto* o = reinterpret_cast<object*>(p);
    void* hub = nullptr;
    if (object_obex_lookup(o, param_syms().hub_key, &hub) == 0 && hub) {
        // The patcher's name table and its entry for the hub go first, so the patcher no longer
        // leads to the hub when it is freed.
        param_hub_delete_hash(o);
        object_obex_chuck(o, param_syms().hub_key);
        object_free(hub);
    }
    return 0;
}

}  // namespace

// A checked cast: anything but an object of exactly the registered hub class gives null.
t_param_hub* as_hub(object* o)
{
    return o && s_hub_class && object_class(o) == s_hub_class ? reinterpret_cast<t_param_hub*>(o) : nullptr;
}

void hub_add_methods(kivclass* c, std::initializer_list<HubMethod> methods)
{
    for (const HubMethod& m : methods)
        class_addmethod(c, m.fn, m.name, atomtype_cant, 0);
}

void param_hub_highlander(t_param_hub* x)
{
    // Cleared before the check, so a later request can be scheduled even if this run does nothing.
    x->highlander_scheduled = 0;
    auto* holder = reinterpret_cast<t_jpatcher*>(x->patcher);
    // Only a hub whose patcher is the holder of its own tree removes others; a hub further down
    // leaves the work to the holder's.
    if (holder && jpatcher_get_hubholder(holder) == holder)
        jpatcher_traverse_flags(holder, delete_sub_hub, nullptr, nullptr, 0);
}

// May be called again: the patcher hooks are installed each time, but the class is built only if
// the registered one is not already ours.
void param_hub_init()
{
    param_hub_install_patcher_hooks();
    if (s_hub_class && class_findbyname(param_syms().nobox, gensym("param_hub")) == s_hub_class)
        return;
    kivclass* c = class_new("param_hub", as_method(&hub_new), as_method(&hub_free), sizeof(t_param_hub), nullptr,
                            atomtype_object, 0);
    hub_add_methods(c, {
        {as_method(&param_hub_notify), "notify"},
        {as_method(&hub_gather), "gather"},
        {as_method(&param_hub_swap_data), "swap"},
        {as_method(&param_hub_substitute_curdata), "substitute_curdata"},
        {as_method(&hub_has_gathered), "has_gathered"},
        {as_method(&hub_hasparameters), "hasparameters"},
        {as_method(&hub_getowner), "getowner"},
        {as_method(&hub_getscheduler), "getscheduler"},
        {as_method(&hub_bogusify), "bogusify"},
        {as_method(&hub_logdeletions), "logdeletions"},
        {as_method(&hub_prunedeletions), "prunedeletions"},
        {as_method(&hub_getnamedparameter), "getnamedparameter"},
        {as_method(&param_hub_quicksetup), "quicksetup"},
        {as_method(&param_hub_get_cachedvals_for_boxpath), "getcachedvalsforboxpath"},
        {as_method(&param_hub_appendtodictionary_patcher), "appendtodictionary"},
        {as_method(&param_hub_restorefromdictionary_patcher), "restorefromdictionary"},
    });
    param_banks_addmethods(c);
    param_hub_windows_addmethods(c);
    param_hub_restore_addmethods(c);
    param_hub_host_addmethods(c);
    param_hub_filerefs_addmethods(c);
    param_hub_remotes_addmethods(c);
    class_register(param_syms().nobox, c);
    // Set before the loadbang hook below, which can ask for a hub to be created and so needs the
    // class.
    s_hub_class = c;
    // Starts from a copy of the present hooks, so the others are kept and only the hub hook
    // changes.
    t_loadbang_hooks hooks = *loadbang_hooks();
    hooks.parameter_hub = hook_hub;
    loadbang_sethooks(&hooks);
}

}  // namespace kiv::params
