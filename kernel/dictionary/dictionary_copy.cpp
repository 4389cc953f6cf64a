// Dictionary copies: clones, merges and copies of chosen entries.
#include <cstdint>
#include <optional>

#include "atoms/atomarray_internal.h"
#include "dictionary/dictionary_internal.h"
#include "dictionary/dictionary_nesting.h"
#include "dictionary/dictionary_snapshot.h"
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

// The value to store for one source entry: referenced objects are shared, other objects cloned
// (a null object when they cannot be), other values copied. fresh: the value is a clone.
atom copy_value(const entry_copy& e, const char* caller, bool* fresh)
{
    *fresh = false;
    atom value = e.value;
    if (value.a_type != atomtype_object || flags_reference(e.flags))
        return value;
    *fresh = true;
    void* o = value.a_w.w_obj;
    void* clone = nullptr;
    if (e.array)
        clone = kiv::atomarrays::clone_of_atoms(e.array->atoms, e.array->flags, e.array->cloned);
    else if (o && !object_isnogood(o))
        clone = object_clone(o);
    if (!clone)
        cpost("%s: non-clonable entity for key %s; class is %s", caller, e.key ? e.key->name : "",
              o ? object_classname(o)->name : "<NULL>");
    atom_setobj(&value, clone);
    return value;
}

// Marks of an entry copy: its value is the one to store, it is a clone not stored yet, and the
// entry is to be stored.
constexpr uint8_t kPrepared = 1;
constexpr uint8_t kFresh = 2;
constexpr uint8_t kChosen = 4;

// With the source's lock held for entries with other objects: the entry's value becomes the
// value to store.
void prepare(entry_copy& e, const char* caller)
{
    if (e.mark & kPrepared)
        return;
    bool fresh = false;
    e.value = copy_value(e, caller, &fresh);
    e.mark |= kPrepared | (fresh ? kFresh : 0);
}

bool chosen(const entry_copy& e, const copy_job& job)
{
    switch (job.which) {
    case pick::all:
        return true;
    case pick::present:
        return dictionary_hasentry(job.dst, e.key) != 0;
    case pick::absent:
        return dictionary_hasentry(job.dst, e.key) == 0;
    case pick::listed:
        return listed(job.keys, e.key);
    }
    return true;
}

// With the source's lock held: an owned array's objects other than dictionaries and arrays,
// which may go once the lock is released, are cloned into its copy now; the others after.
void clone_other_objects(array_copy& a)
{
    a.cloned.assign(a.atoms.size(), false);
    for (size_t k = 0; k < a.atoms.size(); ++k) {
        if (other_object(a.atoms[k])) {
            kiv::atomarrays::clone_atom(a.atoms[k]);
            a.cloned[k] = true;
        }
    }
}

// The source's entries, read under its lock and copied after it, so that a copy never holds
// two dictionaries locked and nested dictionaries and arrays are cloned with no lock held.
// Other owned objects, also those in an owned array, are cloned under the lock, as they are read.
class source {
public:
    source(t_dictionary* src, const char* caller)
        : caller_(caller), shot_(src, [caller](entry_copy& e) {
              if (e.array)
                  clone_other_objects(*e.array);
              else
                  prepare(e, caller);
          })
    {
    }
    ~source()
    {
        // Clones that were not stored, and array objects cloned for entries not chosen.
        for (const entry_copy& e : shot_.entries()) {
            if ((e.mark & kFresh) && e.value.a_type == atomtype_object && e.value.a_w.w_obj)
                freeobject(e.value.a_w.w_obj);
            else if (!(e.mark & kPrepared) && e.array)
                kiv::atomarrays::free_clones(e.array->atoms, e.array->cloned);
        }
    }
    source(const source&) = delete;
    source& operator=(const source&) = delete;

    t_atom_long slotcount() const { return shot_.slotcount(); }

    // Chooses the entries to store and makes their values (clones are made now); the source is
    // not read after it, and may go, also with a value that the stores replace.
    void prepare_chosen(const copy_job& job)
    {
        for (entry_copy& e : shot_.entries()) {
            if (!chosen(e, job))
                continue;
            e.mark |= kChosen;
            prepare(e, caller_);
        }
        shot_.finish();
    }

    // Stores the chosen entries in insertion order.
    void store(const copy_job& job)
    {
        for (entry_copy& e : shot_.entries()) {
            if (!(e.mark & kChosen))
                continue;
            const t_atom_long flags = flags_reference(e.flags) ? e.flags : 0;
            // A clone is new: the nesting test would only walk it again.
            const t_kiv_err err = (e.mark & kFresh) ? store_fresh_value(job.dst, e.key, &e.value, flags)
                                                    : dictionary_appendatom_flags(job.dst, e.key, &e.value, flags);
            if (err == 0)
                e.mark &= static_cast<uint8_t>(~kFresh);  // the destination's now
        }
    }

private:
    const char* caller_;
    entries_snapshot shot_;
};

// Copies the chosen entries in insertion order. A copy nested too deep in copies on this
// thread copies nothing and makes the outermost copy fail.
bool copy_entries(t_dictionary* src, const copy_job& job)
{
    if (copy_enter()) {
        source from(src, job.caller);
        from.prepare_chosen(job);
        from.store(job);
    }
    return copy_leave(job.caller);
}

}  // namespace

t_dictionary* dictionary_clone(t_dictionary* d)
{
    if (!d)
        return nullptr;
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
    const copy_job job{dst, pick::all, nullptr, "dictionary_clone_cb"};
    // Freed after the destination's lock is released.
    detached_storage old;
    std::optional<source> from;
    t_atom_long slots = 0;
    // The source is read and its values cloned before the destination is locked: no two
    // dictionaries are locked together, the destination changes in one step, and a source
    // that the destination holds may go with the destination's old entries.
    if (copy_enter()) {
        from.emplace(src, job.caller);
        from->prepare_chosen(job);
        slots = from->slotcount();
    } else {
        dict_lock lk(src);
        slots = dictionary_slotcount(src);
    }
    {
        dict_lock lk(dst);
        old = clear_storage(dst);
        if (slots > 0 && slots != dictionary_slotcount(dst))
            dictionary_setslotcount(dst, slots);
        if (from)
            from->store(job);
    }
    from.reset();
    return copy_leave(job.caller) ? 0 : -1;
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
