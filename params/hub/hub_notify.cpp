// What the hub hears from its patcher, its name table and its parameters, and what it tells
// its own clients.
#include "kiv/jpatcher.h"
#include "kiv/registry.h"
#include <algorithm>
#include <atomic>
#include <mutex>

#include "hub/hub_remotes.h"
#include "hub/param_hub.h"
#include "kiv/core.h"
#include "kiv/jdevicefile.h"
#include "kiv/param_map.h"
#include "kiv/post.h"
#include "kiv/systhread.h"

namespace kiv::params {

namespace {

struct HubSyms {
    symbol* hashtab_entry_new = gensym("hashtab_entry_new");
    symbol* hashtab_entry_free = gensym("hashtab_entry_free");
    symbol* pupdate = gensym("pupdate");
    symbol* loadbang_start = gensym("loadbang_start");
    symbol* parameter_arvoval = gensym("parameter_arvoval");
    symbol* parameter_order = gensym("parameter_order");
    symbol* param_add = gensym("param_add");
    symbol* param_remove = gensym("param_remove");
    symbol* param_modify = gensym("param_modify");
    symbol* parameter_valuemodified = gensym("parameter_valuemodified");
    // What a mapping learned off the main thread takes from the focused parameter.
    symbol* learned[4] = {gensym("parameter_longname"), gensym("parameter_range"), gensym("parameter_mmin"),
                          gensym("parameter_mmax")};
};

const HubSyms& hub_syms()
{
    // Built on the first call, not during static initialization; the language makes that first
    // call safe from several threads.
    static const HubSyms s;
    return s;
}

// The record "param_modify" carries.
struct ModifyRecord {
    t_param_object* parameter;
    symbol* name;
    void* attr;
};

// Null when the patcher has no name table, the key is null or the name is not in the table.
t_param_object* table_parameter(t_param_hub* x, symbol* key)
{
    t_hashtab* table = hub_name_table(x->patcher);
    void* found = nullptr;
    if (!table || !key || hashtab_lookup(table, key, &found) != 0)
        return nullptr;
    return static_cast<t_param_object*>(found);
}

// Sorts a parameter's attribute changes into three paths. The parameter_kivval attribute is
// dropped, parameter_arvoval goes to the value update and ends there, and all others, the order
// and bogus attributes included, finish as "param_modify" to the hub's clients.
void attr_changed(t_param_hub* x, t_param_object* p, void* attr)
{
    auto* name = static_cast<symbol*>(object_method(attr, param_syms().getname));
    if (!name || name == param_syms().parameter_kivval)
        return;
    if (name == hub_syms().parameter_arvoval) {
        param_hub_update_values_for_param(x, p);
        return;
    }
    if (name == hub_syms().parameter_order) {
        // The sort reorders a list that host threads may be reading, hence the lock. Before the
        // first list exists there is nothing to sort.
        std::lock_guard<std::recursive_mutex> guard(x->state->lock);
        if (HubData* d = x->state->current)
            param_hub_sort(*d);
    } else if (name == param_syms().parameter_bogus) {
        if (x->focused == p)
            x->focused = nullptr;
        if (x->state->deletion_log)
            hashtab_storesym(x->state->deletion_log, p->parameter_longname, p->parameter_longname);
    }
    // The map reads the patcher's views for its focus: only on the main thread.
    if (systhread_ismainthread() &&
        std::find(std::begin(hub_syms().learned), std::end(hub_syms().learned), name) != std::end(hub_syms().learned))
        parameter_map_learningfocus_changed(x->patcher);
    // The record lives on this stack frame: a client may read it during the notification but must
    // not keep its address.
    ModifyRecord record{p, name, attr};
    object_notify(x, hub_syms().param_modify, &record);
}

// A parameter took a name in the table: it replaces a holder of that name in the list, or
// goes before the first parameter of the same or a later order.
void entry_added(t_param_hub* x, symbol* key)
{
    t_param_object* p = table_parameter(x, key);
    if (!p)
        return;
    std::unique_lock<std::recursive_mutex> guard(x->state->lock);
    if (!x->state->current) {
        // The pointer to the current list changes under both locks, the hub's lock first and the
        // record lock inside it. The automatable slot below is written in the same order; taking
        // them the other way round elsewhere could deadlock.
        std::lock_guard<std::mutex> record(x->state->record_lock);
        x->state->current = &x->state->a;
    }
    HubData& d = *x->state->current;
    d.has_list = true;
    // Three outcomes: another parameter holds the name and is replaced in place, nobody holds it
    // and p is inserted, or p is already listed and the lists stay as they are. In each case p is
    // then attached and announced.
    auto same = std::find_if(d.params.begin(), d.params.end(),
                             [key](const t_param_object* q) { return q->parameter_longname == key; });
    if (same != d.params.end() && *same != p) {
        t_param_object* old = *same;
        // The error is only posted; the replacement goes ahead.
        if (!is_bogus(old))
            error("attempting to replace a non-bogus object in param_hub_add_parameter!");
        if (d.attached)
            object_detach_byptr(x, old);
        *same = p;
        // The newcomer takes over the old parameter's automation slot, so the host's index keeps
        // its meaning: if the old one sat in slot 3, p gets index 3.
        for (size_t i = 0; i < d.automatable.size(); ++i)
            if (d.automatable[i] == old) {
                std::lock_guard<std::mutex> record(x->state->record_lock);
                d.automatable[i] = p;
                p->parameter_index = static_cast<t_atom_long>(i);
            }
    } else if (same == d.params.end()) {
        // Relies on the list being sorted by order. With orders 0, 1, 1, 2 a new parameter of
        // order 1 lands at position 1, ahead of both others; one of order 5 goes to the end. The
        // automatable list is not touched here.
        auto at = std::find_if(d.params.begin(), d.params.end(),
                               [p](const t_param_object* q) { return q->parameter_order >= p->parameter_order; });
        d.params.insert(at, p);
    }
    // Released before attaching and notifying, so this function does not hold the lock while
    // clients react.
    guard.unlock();
    object_attach_byptr(x, p);
    object_notify(x, hub_syms().param_add, p);
}

}  // namespace

void param_hub_forget(t_param_hub* x, t_param_object* p)
{
    {
        // A host thread's query holds the lock while it uses the parameter: the parameter is
        // freed only once it is out of every list a host thread reads.
        std::lock_guard<std::recursive_mutex> guard(x->state->lock);
        // Both lists are cleaned, not just the current one. The automatable entry becomes null
        // instead of being erased, because erasing would shift later indices: dropping slot 1 of 4
        // leaves slots 2 and 3 where the host knows them. Readers must therefore expect null
        // entries.
        for (HubData* d : {&x->state->a, &x->state->b}) {
            std::erase(d->params, p);
            std::erase(d->filerefs, p);
            std::replace(d->automatable.begin(), d->automatable.end(), p, static_cast<t_param_object*>(nullptr));
        }
        for (std::vector<t_param_object*>& pending : x->state->pending)
            std::replace(pending.begin(), pending.end(), p, static_cast<t_param_object*>(nullptr));
    }
    // The focus is a bare pointer and would dangle once the parameter is freed.
    if (x->focused == p)
        x->focused = nullptr;
}

void param_hub_update_values_for_param(t_param_hub* x, t_param_object* p)
{
    object_notify(x, hub_syms().parameter_valuemodified, p->parameter_longname);
    if (!(kiv_target_flags_get() & KIV_TARGET_PLUGIN))
        parameter_map_valueof_set(x->patcher, p->parameter_longname);
    // The flag is stored before the element is queued, so the queued function finds it set. A
    // hidden parameter still queues the element but leaves the flag alone.
    if (p->parameter_invisible != kHidden)
        std::atomic_ref<char>(x->visible_value_changed).store(1);
    if (x->valuechanged_qelem)
        qelem_set(x->valuechanged_qelem);
}

void param_hub_notify(t_param_hub* x, symbol*, symbol* message, void* sender, void* data)
{
    kivclass* param_class = param_object_class();
    const bool from_param = sender && param_class && object_class(sender) == param_class;
    // Cast before the sender's class is known: p may be used only where from_param holds.
    auto* p = static_cast<t_param_object*>(sender);
    // These two handlers see each message first; when either claims it, nothing below runs.
    if (param_hub_windows_notify(x, message, sender, data) || param_hub_remotelike_notify(x, message, sender))
        return;
    if (message == param_syms().attr_modified && from_param) {
        attr_changed(x, p, data);
    } else if (message == hub_syms().hashtab_entry_new) {
        entry_added(x, static_cast<symbol*>(data));
    } else if (message == hub_syms().hashtab_entry_free) {
        // Works only while the table still answers for the key. The parameter is detached and
        // announced as removed, but stays in the hub's lists until it is freed or another one
        // takes its name.
        if (t_param_object* gone = table_parameter(x, static_cast<symbol*>(data))) {
            object_detach_byptr(x, gone);
            object_notify(x, hub_syms().param_remove, gone);
        }
    } else if (message == hub_syms().pupdate && sender == x->patcher) {
        param_hub_gather(x, 1);
        // With a plug device the newly gathered lists are not swapped in here.
        if (!x->plug_device)
            param_hub_swap_data(x);
    } else if (message == hub_syms().loadbang_start && sender == x->patcher) {
        if (!x->highlander_scheduled)
            param_hub_highlander(x);
    } else if (message == param_syms().free) {
        if (sender && sender == x->patcher) {
            // The holder test and the hash deletion both need the patcher, so the pointer is
            // cleared last.
            if (jpatcher_get_hubholder(reinterpret_cast<t_jpatcher*>(x->patcher)) ==
                reinterpret_cast<t_jpatcher*>(x->patcher))
                x->owns_params = 1;
            object_detach_byptr(x, x->patcher);
            param_hub_delete_hash(x->patcher);
            x->patcher = nullptr;
        } else if (from_param) {
            object_detach_byptr(x, sender);
            // Forgotten before the clients are told, so a client that queries the hub in response
            // no longer finds the parameter in its lists.
            param_hub_forget(x, p);
            object_notify(x, hub_syms().param_remove, sender);
        }
    }
}

}  // namespace kiv::params
