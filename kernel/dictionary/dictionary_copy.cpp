// Dictionary copies: clones, merges and copies of chosen entries.
#include "dictionary/dictionary_internal.h"
#include "dictionary/dictionary_nesting.h"
#include "kiv/atom.h"
#include "kiv/post.h"

using namespace kiv::data;

namespace {

enum class pick { all, present, absent, listed };

struct copy_job {
    t_dictionary* dst;
    pick which;
    symbol** keys;
    // Prefix of the log line for an object that cannot be cloned.
    const char* caller;
};

bool listed(symbol** keys, symbol* key)
{
    for (symbol** k = keys; k && *k; ++k)
        if (*k == key)
            return true;
    return false;
}

// Stores a copy of one source entry into the destination: referenced objects are shared,
// other objects cloned (a null object when they cannot be), other values copied.
void copy_entry(t_dictionary_entry* e, const copy_job& job)
{
    atom value = e->value;
    t_atom_long flags = 0;
    bool cloned = false;
    if (value.a_type == atomtype_object) {
        if (flags_reference(e->flags)) {
            flags = e->flags;
        } else {
            cloned = true;
            void* o = value.a_w.w_obj;
            void* clone = (o && !object_isnogood(o)) ? object_clone(o) : nullptr;
            if (!clone)
                cpost("%s: non-clonable entity for key %s; class is %s", job.caller, e->key ? e->key->name : "",
                      o ? object_classname(o)->name : "<NULL>");
            atom_setobj(&value, clone);
        }
    }
    // A clone is new: the nesting test would only walk it again.
    if (cloned)
        store_fresh_value(job.dst, e->key, &value, flags);
    else
        dictionary_appendatom_flags(job.dst, e->key, &value, flags);
}

t_atom_long copy_each(void* item, void* arg)
{
    auto e = static_cast<t_dictionary_entry*>(item);
    auto& job = *static_cast<copy_job*>(arg);
    bool chosen = true;
    switch (job.which) {
    case pick::all:
        break;
    case pick::present:
        chosen = dictionary_hasentry(job.dst, e->key) != 0;
        break;
    case pick::absent:
        chosen = dictionary_hasentry(job.dst, e->key) == 0;
        break;
    case pick::listed:
        chosen = listed(job.keys, e->key);
        break;
    }
    if (chosen)
        copy_entry(e, job);
    return 0;
}

// With the source's lock taken here: copies the chosen entries in insertion order. A copy
// nested too deep in copies on this thread copies nothing and makes the outermost copy fail.
bool copy_entries(t_dictionary* src, const copy_job& job)
{
    if (copy_enter()) {
        dict_lock lk(src);
        linklist_funall(src->entries, copy_each, const_cast<copy_job*>(&job));
    }
    return copy_leave(job.caller);
}

}  // namespace

t_dictionary* dictionary_clone(t_dictionary* d)
{
    if (!d)
        return nullptr;
    dict_lock lk(d);
    t_dictionary* copy = dictionary_new_hashsize(0);
    if (copy && dictionary_clone_to_existing(d, copy) != 0) {
        freeobject(copy);
        return nullptr;
    }
    return copy;
}

t_kiv_err dictionary_clone_to_existing(t_dictionary* src, t_dictionary* dst)
{
    if (!src || !dst || src == dst)
        return -1;
    dict_lock lk(dst);
    dictionary_clear(dst);
    const t_atom_long slots = dictionary_slotcount(src);
    if (slots > 0 && slots != dictionary_slotcount(dst))
        dictionary_setslotcount(dst, slots);
    return copy_entries(src, {dst, pick::all, nullptr, "dictionary_clone_cb"}) ? 0 : -1;
}

t_kiv_err dictionary_copy_to_existing(t_dictionary* src, t_dictionary* dst)
{
    if (!src || !dst || src == dst)
        return -1;
    return copy_entries(src, {dst, pick::all, nullptr, "dictionary_clone_cb"}) ? 0 : -1;
}

t_kiv_err dictionary_merge_to_existing(t_dictionary* src, t_dictionary* dst)
{
    return dictionary_copy_to_existing(src, dst);
}

t_kiv_err dictionary_copy_nonunique_to_existing(t_dictionary* src, t_dictionary* dst)
{
    if (!src || !dst || src == dst)
        return -1;
    return copy_entries(src, {dst, pick::present, nullptr, "dictionary_clone_cb"}) ? 0 : -1;
}

t_kiv_err dictionary_copyunique(t_dictionary* dst, t_dictionary* src)
{
    if (!src || !dst)
        return -1;
    return copy_entries(src, {dst, pick::absent, nullptr, "dictionary_copyunique_cb"}) ? 0 : -1;
}

t_kiv_err dictionary_copyentries(t_dictionary* src, t_dictionary* dst, symbol** keys)
{
    if (!src || !dst)
        return -1;
    return copy_entries(src, {dst, pick::listed, keys, "dictionary_clone_cb"}) ? 0 : -1;
}
