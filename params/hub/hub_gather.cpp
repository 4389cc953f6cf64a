// Gathering the name table into a sorted parameter set, numbering the automatable parameters
// and pruning the names of deleted parameters.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "hub/hub_remotes.h"
#include "hub/hub_restore.h"
#include "hub/param_hub.h"
#include "kiv/attr.h"
#include "kiv/jpatcher.h"
#include "kiv/linklist.h"
#include "kiv/obex.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"

namespace kiv::params {

// These two states are the ones param_hub_prunename removes from the name table.
bool is_bogus(const t_param_object* p)
{
    return p->parameter_bogus == kOwnerFreed || p->parameter_bogus == kOwnerReplaced;
}

// All three tests must hold: a type up to kParamEnum, an active state, and a visibility that is
// both automated and stored.
bool hub_is_automatable(const t_param_object* p)
{
    return p->parameter_type <= kParamEnum && p->parameter_bogus == kActive &&
           p->parameter_invisible == kAutomatedAndStored;
}

bool param_hub_param_before(const t_param_object* a, const t_param_object* b)
{
    // The order number decides first and the name only breaks ties: order 0 "b" comes before order
    // 1 "a". The comparison is by bytes, so "Z" comes before "a".
    if (a->parameter_order != b->parameter_order)
        return a->parameter_order < b->parameter_order;
    return std::strcmp(a->parameter_longname->name, b->parameter_longname->name) < 0;
}

void param_hub_sort(HubData& d)
{
    // Only the list moves. hub_slot and parameter_index keep their old numbers until the next
    // gather and swap.
    std::stable_sort(d.params.begin(), d.params.end(), param_hub_param_before);
}

namespace {

HubData& spare_set(t_param_hub* x)
{
    // With no current set yet this gives a, so the first gather fills a and the second fills b.
    return x->state->current == &x->state->a ? x->state->b : x->state->a;
}

// The parameters of the table, in table order.
std::vector<t_param_object*> table_parameters(t_hashtab* table)
{
    return hub_table_values<t_param_object>(table);
}

bool counts_as_automatable(t_param_hub* x, const t_param_object* p, t_atom_long full)
{
    if (!hub_is_automatable(p))
        return false;
    // In a partial gather an owner is all that is needed.
    if (!full)
        return p->owner != nullptr;
    // In a full gather a parameter that already has a number keeps counting.
    if (p->parameter_index != -1)
        return true;
    // An unnumbered parameter is left out only when its owner sits directly in the hub's own
    // patcher. Without an owner, without a patcher entry, or in another patcher, it counts.
    void* owner_patcher = nullptr;
    return !p->owner || object_obex_lookup(p->owner, param_syms().patcher_key, &owner_patcher) != 0 ||
           owner_patcher != x->patcher;
}

void attach(t_param_hub* x, HubData& d)
{
    for (t_param_object* p : d.params)
        object_attach_byptr(x, p);
    param_hub_attach_remotelikes(x, d);
    // Lets param_hub_swap_data see that the set is attached, and lets detach skip a set that is
    // not.
    d.attached = true;
}

void detach(t_param_hub* x, HubData& d)
{
    if (!d.attached)
        return;
    for (t_param_object* p : d.params)
        if (!object_isnogood(p))
            object_detach_byptr(x, p);
    param_hub_detach_remotelikes(x, d);
    d.attached = false;
}

// Empties the set; the parameters it owned are returned for freeing outside the lock.
std::vector<t_param_object*> release(t_param_hub* x, HubData& d)
{
    std::vector<t_param_object*> owned;
    // A hub that does not own its parameters returns an empty list here, and its pointers are
    // simply dropped.
    if (x->owns_params)
        owned.swap(d.params);
    d = HubData{};
    return owned;
}

}  // namespace

void param_hub_gather(t_param_hub* x, t_atom_long full)
{
    // Names of deleted parameters must leave the table first, or they would be listed in the new
    // set.
    param_hub_prunename(x, nullptr);
    // The set is built in a local and moved to the spare at the end, so the current set stays
    // readable meanwhile. Callers see the result only after param_hub_swap_data.
    HubData d;
    if (t_hashtab* table = hub_name_table(x->patcher)) {
        d.has_list = true;
        d.params = table_parameters(table);
        param_hub_sort(d);
    }
    // Starting at 0 also marks the set as gathered, even when it turns out to hold no parameters.
    d.automatable_count = 0;
    d.fileref_count = 0;
    param_hub_gather_remotelikes(x, d, full);
    for (t_param_object* p : d.params) {
        if (counts_as_automatable(x, p, full))
            ++d.automatable_count;
        if (p->parameter_type == kParamFile && p->parameter_bogus == kActive) {
            ++d.fileref_count;
            d.filerefs.push_back(p);
        }
    }
    // The pending buffers are filled by hub slot under the lock: the slots and the buffers
    // change together.
    std::lock_guard<std::recursive_mutex> guard(x->state->lock);
    for (size_t i = 0; i < d.params.size(); ++i)
        d.params[i]->hub_slot = static_cast<t_atom_long>(i);
    // Both buffers get one empty place per parameter, so marks left from before the gather are
    // dropped. Three parameters give slots 0 to 2 and two buffers of three nulls.
    x->state->pending_capacity = d.params.size();
    for (std::vector<t_param_object*>& pending : x->state->pending)
        pending.assign(d.params.size(), nullptr);
    spare_set(x) = std::move(d);
}

void param_hub_swap_data(t_param_hub* x)
{
    static symbol* const s_index = gensym("parameter_index");
    // Both lists are declared outside the lock's block, because freeing and touching run other
    // objects' code and must wait until the lock is released.
    std::vector<t_param_object*> owned;
    std::vector<t_param_object*> touched;
    bool attached = false;
    {
        // Host threads read the current set under the lock.
        std::lock_guard<std::recursive_mutex> guard(x->state->lock);
        HubData& fresh = spare_set(x);
        HubData* previous = x->state->current;
        if (previous)
            detach(x, *previous);
        {
            // param_hub_parameter_value_written reads the index and the current set under this
            // lock, so it cannot see new numbers with the old set.
            std::lock_guard<std::mutex> record(x->state->record_lock);
            std::vector<t_param_object*> numbered;
            t_atom_long next = 0;
            for (t_param_object* p : fresh.params) {
                // The gathered count is a ceiling, and numbers go out in sort order. With a count
                // of 2 and A, B, C, D of which B is not automatable, A gets 0, B -1, C 1 and D -1.
                const bool counted = fresh.automatable_count > 0 && hub_is_automatable(p) && next < fresh.automatable_count;
                p->parameter_index = counted ? next++ : -1;
                if (counted)
                    numbered.push_back(p);
            }
            fresh.automatable = std::move(numbered);
            x->state->current = &fresh;
        }
        if (!fresh.attached) {
            attach(x, fresh);
            attached = true;
        }
        // Only after the new set is current may the old one be emptied, since readers reach it
        // through that pointer.
        if (previous)
            owned = release(x, *previous);
        touched = fresh.params;
    }
    for (t_param_object* p : owned)
        object_free(p);
    if (attached)
        param_hub_number_remotelikes(x);
    // The attribute is touched for the whole new set, also where the number stayed the same.
    for (t_param_object* p : touched)
        object_attr_touch(p, s_index);
    param_hub_gather_automation_state_later(x);
}

void param_hub_prunename(t_param_hub* x, symbol* name)
{
    t_hashtab* table = hub_name_table(x->patcher);
    if (!table)
        return;
    std::vector<symbol*> names;
    if (name && name != param_syms().empty) {
        names.push_back(name);
    } else {
        // Without a name, the whole table is checked. The keys are copied first because the loop
        // below removes entries from the table.
        t_atom_long kc = 0;
        symbol** kv = nullptr;
        hashtab_getkeys(table, &kc, &kv);
        names.assign(kv, kv + kc);
        sysmem_freeptr(kv);
    }
    for (symbol* key : names) {
        void* found = nullptr;
        // Looked up again for each key, since freeing an earlier parameter may have changed the
        // table.
        if (hashtab_lookup(table, key, &found) != 0 || !found)
            continue;
        auto* p = static_cast<t_param_object*>(found);
        // A parameter still in use stays, even when it was asked for by name.
        if (!is_bogus(p))
            continue;
        // The hub stops hearing from it when it leaves the table: both sets let it go here.
        param_hub_forget(x, p);
        if (t_hashtab* reverse = hub_reverse_table(x->patcher))
            hashtab_chuckkey(reverse, reverse_key(p));
        // Leaving the table first: the parameter, which the table owned, is then freed.
        hashtab_chuckkey(table, key);
        p->registration_key = param_syms().empty;
        object_free(p);
    }
}

void param_hub_substitute_curdata(t_param_hub* x, t_param_object* old, t_param_object* fresh)
{
    std::lock_guard<std::recursive_mutex> guard(x->state->lock);
    HubData* d = x->state->current;
    if (!d)
        return;
    // A set gathered and not yet swapped in may list the old parameter, which is freed next.
    HubData& spare = spare_set(x);
    // If the new parameter is already listed, the old one is just removed, so the new one does not
    // appear twice. Otherwise it takes the old one's place.
    if (std::find(spare.params.begin(), spare.params.end(), fresh) != spare.params.end())
        std::erase(spare.params, old);
    else
        std::replace(spare.params.begin(), spare.params.end(), old, fresh);
    if (t_hashtab* table = hub_name_table(x->patcher); table && d->has_list)
        d->params = table_parameters(table);
    // The new parameter takes the same position, so the indexes the host uses for the others do
    // not shift.
    auto at = std::find(d->automatable.begin(), d->automatable.end(), old);
    if (at != d->automatable.end())
        *at = fresh;
    std::replace(d->filerefs.begin(), d->filerefs.end(), old, fresh);
}

t_atom_long param_hub_has_gathered(t_param_hub* x)
{
    // A count of 0 is still a gathered set; only a missing set or a negative count gives 0.
    return x->state->current && x->state->current->automatable_count >= 0 ? 1 : 0;
}

t_atom_long param_hub_hasparameters(t_param_hub* x)
{
    // Does not gather, so a hub that has no set yet answers 0. Listed parameters that are not
    // active do not count.
    const HubData* d = x->state->current;
    if (!d)
        return 0;
    return std::any_of(d->params.begin(), d->params.end(), [](const t_param_object* p) { return p->parameter_bogus == kActive; })
               ? 1
               : 0;
}

void param_hub_gather_once(t_param_hub* x)
{
    if (!param_hub_has_gathered(x)) {
        param_hub_gather(x, 1);
        param_hub_swap_data(x);
    }
}

void param_hub_quicksetup(t_param_hub* x)
{
    // Only a hub that already has a set is set up; otherwise neither the restore nor the gather
    // runs.
    if (!x->state->current)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(x->state->lock);
        param_hub_sort(*x->state->current);
    }
    // An empty restore applies the fallback values (the enabled initial values of a patcher).
    param_hub_beginrestore(x);
    param_hub_endrestore(x);
    // This gather is partial, so the count takes in automatable parameters that have an owner,
    // wherever the owner sits.
    param_hub_gather(x, 0);
    param_hub_swap_data(x);
}

}  // namespace kiv::params
