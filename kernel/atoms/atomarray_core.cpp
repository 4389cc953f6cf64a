// Atom arrays: resizing, setting, reading, flags and the lock.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "dictionary/dictionary_nesting.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "atoms/atomarray_internal.h"

namespace kiv::atomarrays {

namespace {

// Small arrays double; from this size on they grow by this many atoms at a time.
constexpr t_atom_ulong kLinearGrowth = 0x100000;
// The most atoms one block can hold.
constexpr t_atom_ulong kMaxAtoms = (PTRDIFF_MAX - 64) / sizeof(atom);

// Returns a capacity of at least n. The first block is exactly n; after that 8 atoms asked to hold
// 20 become 16, then 32. Beyond the doubling range, 0x200000 atoms asked for one more become
// 0x300000.
t_atom_ulong grown_capacity(t_atom_ulong capacity, t_atom_ulong n)
{
    if (capacity == 0)
        return n;
    while (capacity < n && capacity <= kLinearGrowth)
        capacity *= 2;
    if (capacity < n)
        capacity += (n - capacity + kLinearGrowth - 1) / kLinearGrowth * kLinearGrowth;
    // Near the limit the spare room is dropped; grow_block has already checked that n itself fits.
    return capacity > kMaxAtoms ? n : capacity;
}

// Makes room for n atoms (capacity never shrinks); with preserve the atoms are kept.
t_kiv_err grow_block(t_atomarray* x, t_atom_ulong n, bool preserve)
{
    if (x->capacity >= n)
        return 0;
    if (n > kMaxAtoms)
        return -4;
    t_atom_ulong capacity = grown_capacity(x->capacity, n);
    // A first block of a few atoms is the room inside the object.
    atom* block = (!x->atoms && capacity <= kInlineAtoms)
                      ? inline_atoms(x)
                      : reinterpret_cast<atom*>(sysmem_newptr(capacity * sizeof(atom)));
    // The old block is still in place here, so a failed allocation leaves the array unchanged.
    if (!block)
        return -4;
    // Atoms beyond the count are never read, so the new room is left as it is.
    if (preserve && x->atoms)
        std::memcpy(block, x->atoms, x->capacity * sizeof(atom));
    // Must follow the copy above, which reads the old block.
    free_block(x);
    x->atoms = block;
    x->capacity = capacity;
    return 0;
}

// Frees each distinct held object of av[0, n) in order, unless it is in keep (sorted).
void free_distinct_objects(const atom* av, size_t n, const std::vector<void*>& keep)
{
    // Few objects (the usual case): taken in order, repeats found by looking back, no allocation.
    constexpr size_t kFew = 16;
    void* few[kFew];
    size_t m = 0;
    bool many = false;
    // The scan stops at the 17th object and leaves the work to the slower path below; nothing has
    // been freed by then.
    for (size_t i = 0; i < n && !many; ++i) {
        if (av[i].a_type == atomtype_object && av[i].a_w.w_obj) {
            if (m < kFew)
                few[m++] = av[i].a_w.w_obj;
            else
                many = true;
        }
    }
    if (m == 0)
        return;
    // The order of the tests matters: the look back and the keep list come before the read of the
    // object's first word, because an earlier copy of the same pointer may already have been
    // freed.
    if (!many) {
        for (size_t k = 0; k < m; ++k) {
            void* o = few[k];
            // An earlier copy was freed (never read again) or kept for the same reason.
            if (std::find(few, few + k, o) != few + k || std::binary_search(keep.begin(), keep.end(), o) ||
                !*static_cast<void* const*>(o))
                continue;
            kiv::data::free_released(o);
        }
        return;
    }
    std::vector<void*> objects;
    for (size_t i = 0; i < n; ++i)
        if (av[i].a_type == atomtype_object && av[i].a_w.w_obj)
            objects.push_back(av[i].a_w.w_obj);
    if (objects.empty())
        return;
    // Sorting a copy shows whether a pointer occurs twice while av keeps its order for the
    // freeing. Without repeats the set stays empty and costs no insertions.
    std::vector<void*> sorted(objects);
    std::sort(sorted.begin(), sorted.end());
    const bool repeats = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    std::unordered_set<void*> freed;
    for (size_t i = 0; i < n; ++i) {
        const atom& a = av[i];
        if (a.a_type != atomtype_object || !a.a_w.w_obj)
            continue;
        void* o = a.a_w.w_obj;
        // A freed object is never read again, so the pointer is checked before the header.
        if ((repeats && freed.count(o)) || std::binary_search(keep.begin(), keep.end(), o) || !holds_object(a))
            continue;
        if (repeats)
            freed.insert(o);
        kiv::data::free_released(o);
    }
}

// Tests only where av starts, and against the capacity, not the count, since a resize releases the
// whole block.
bool aliases_block(const t_atomarray* x, const atom* av)
{
    return x->atoms && av >= x->atoms && av < x->atoms + x->capacity;
}

}  // namespace

// Inline atoms are part of the object and must not go to sysmem_freeptr. The fields are left as
// they are, so the caller has to set atoms and capacity afterwards.
void free_block(t_atomarray* x)
{
    if (x->atoms != inline_atoms(x))
        sysmem_freeptr(x->atoms);
}

// Moves inline atoms to a block of their own, so that the atoms no longer depend on the object's
// memory. An empty array or one with a separate block is left alone; on failure the inline atoms
// stay in use.
t_kiv_err own_block(t_atomarray* x)
{
    if (!x->atoms || x->atoms != inline_atoms(x))
        return 0;
    auto block = reinterpret_cast<atom*>(sysmem_newptr(x->capacity * sizeof(atom)));
    if (!block)
        return -4;
    std::memcpy(block, x->atoms, x->capacity * sizeof(atom));
    x->atoms = block;
    return 0;
}

// Links the arrays nested in av to x before they are stored. On false the caller must not store
// them; after true, let_go undoes the link if the atoms are not kept or are later removed.
bool adopt(t_atomarray* x, t_atom_long ac, const atom* av)
{
    if (kiv::data::nest_link_atoms(x, ac, av, true))
        return true;
    object_error(nullptr, "atomarray: can't store an array inside itself");
    return false;
}

void let_go(t_atomarray* x, t_atom_long ac, const atom* av)
{
    kiv::data::nest_unlink_atoms(x, ac, av);
}

// Frees the objects but leaves their pointers in the slots, so the caller must clear or drop that
// range.
void free_held_objects(t_atomarray* x, t_atom_long from, t_atom_long to)
{
    if (to > from)
        free_distinct_objects(x->atoms + from, static_cast<size_t>(to - from), {});
}

void free_objects(const std::vector<atom>& av)
{
    free_distinct_objects(av.data(), av.size(), {});
}

// Empties the array but keeps its block and capacity. The atoms come back only when the array owns
// its objects, so the caller can free them after releasing the lock; otherwise the result is
// empty.
std::vector<atom> take_atoms_nolock(t_atomarray* x)
{
    std::vector<atom> owned;
    if (!x->atoms || x->count <= 0) {
        x->count = 0;
        return owned;
    }
    kiv::data::nest_drop_all(x);
    if (x->flags & ATOMARRAY_FLAG_OWNS_OBJECTS)
        owned.assign(x->atoms, x->atoms + x->count);
    std::memset(x->atoms, 0, static_cast<size_t>(x->count) * sizeof(atom));
    x->count = 0;
    return owned;
}

// Without preserve the array is emptied first, and stays empty if the growth then fails. With
// preserve, 5 atoms resized to 3 lose the links of the last 2 and the count becomes 3 even without
// setcount; resized to 10 without setcount they only gain room. Slots gained with setcount are not
// filled here, so the caller must write them.
t_kiv_err realloc_nolock(t_atomarray* x, t_atom_long n, bool setcount, bool preserve)
{
    if (n < 0)
        return -1;
    if (!preserve && x->atoms && x->count > 0) {
        kiv::data::nest_drop_all(x);
        if (x->flags & ATOMARRAY_FLAG_OWNS_OBJECTS)
            free_held_objects(x, 0, x->count);
        std::memset(x->atoms, 0, static_cast<size_t>(x->count) * sizeof(atom));
        x->count = 0;
    }
    if (t_kiv_err err = grow_block(x, static_cast<t_atom_ulong>(n), preserve))
        return err;
    if (n < x->count)
        let_go(x, x->count - n, x->atoms + n);
    if (setcount || n < x->count)
        x->count = n;
    return 0;
}

// Replaces the objects in av by clones, in place. An object that cannot be cloned is reported;
// with keep its slot still points to the original, shared with the source, otherwise the slot
// becomes a null object.
void clone_objects(t_atom_long ac, atom* av, bool keep, const char* message)
{
    for (t_atom_long i = 0; i < ac; ++i) {
        atom& a = av[i];
        if (a.a_type != atomtype_object || !a.a_w.w_obj)
            continue;
        void* o = a.a_w.w_obj;
        void* copy = object_isnogood(o) ? nullptr : object_clone(o);
        if (!copy) {
            cpost(message, object_isnogood(o) ? "" : object_classname(o)->name);
            if (!keep)
                a.a_w.w_obj = nullptr;
            continue;
        }
        a.a_w.w_obj = copy;
    }
}

// Replaces the whole content; the caller holds the write lock if there is one. New nested arrays
// are linked first, then the atoms are stored, then the old links are dropped and the old objects
// freed.
t_kiv_err set_atoms_nolock(t_atomarray* x, t_atom_long ac, const atom* av, bool clone)
{
    if (!x || ac < 0 || (ac > 0 && !av))
        return -1;
    // A source inside the array's own block would be freed by a resize: copy it first.
    std::vector<atom> source;
    if (ac > 0 && aliases_block(x, av)) {
        source.assign(av, av + ac);
        av = source.data();
    }
    // Comes before any change, so a refused set leaves the array as it was. Clones are linked
    // later, when they exist.
    if (!clone && !adopt(x, ac, av))
        return -1;
    kiv::data::held_containers leaving;
    // The old nested arrays are noted now, because the copy below overwrites the atoms that name
    // them.
    leaving.add_leaving(x->count, x->atoms);
    const bool owns = x->flags & ATOMARRAY_FLAG_OWNS_OBJECTS;
    // Objects that stay in the array are never freed; cloned sets store copies instead.
    std::vector<void*> staying;
    if (owns && !clone) {
        for (t_atom_long i = 0; i < ac; ++i) {
            if (av[i].a_type == atomtype_object && av[i].a_w.w_obj)
                staying.push_back(av[i].a_w.w_obj);
        }
        // Sorted for the binary search in free_distinct_objects.
        std::sort(staying.begin(), staying.end());
    }
    const t_atom_long old_count = x->count;
    // Old objects are freed after the copy (and after cloning, which may read them).
    std::vector<atom> old;
    if (owns && old_count > 0)
        old.assign(x->atoms, x->atoms + old_count);
    // A failed growth keeps the old block, so the old objects can still be reached through
    // x->atoms.
    if (x->capacity < static_cast<t_atom_ulong>(ac) && grow_block(x, static_cast<t_atom_ulong>(ac), false) != 0) {
        // The array is emptied as a failed resize leaves it.
        if (!clone)
            let_go(x, ac, av);
        kiv::data::nest_unlink(x, leaving);
        if (owns && x->atoms)
            free_held_objects(x, 0, old_count);
        if (x->atoms)
            std::memset(x->atoms, 0, static_cast<size_t>(old_count) * sizeof(atom));
        x->count = 0;
        return -1;
    }
    if (ac > 0)
        std::memcpy(x->atoms, av, static_cast<size_t>(ac) * sizeof(atom));
    if (clone) {
        clone_objects(ac, x->atoms, false, "atomarray_clone: non-clonable entity; class is %s");
        kiv::data::nest_link_atoms(x, ac, x->atoms, false);  // new objects
    }
    kiv::data::nest_unlink(x, leaving);
    // Clears the slots left over when the list gets shorter: going from 5 atoms to 2 zeroes slots
    // 2 to 4.
    if (old_count > ac)
        std::memset(x->atoms + ac, 0, static_cast<size_t>(old_count - ac) * sizeof(atom));
    x->count = ac;
    // With clone the staying list is empty, so an owned object that was also in the source is
    // freed here and only its clone remains.
    free_distinct_objects(old.data(), old.size(), staying);
    return 0;
}

}  // namespace kiv::atomarrays

using namespace kiv::atomarrays;

extern "C" {

// Null only when the object itself cannot be made; if the atoms do not fit in memory, an empty
// array comes back, so a caller that needs them checks the count. A negative ac counts as 0.
KIV_EXPORT t_atomarray* atomarray_new(long ac, const atom* av)
{
    auto x = static_cast<t_atomarray*>(object_alloc(atomarray_class()));
    if (!x)
        return nullptr;
    // These fields must be set before realloc_nolock, which reads the count, block and capacity.
    x->count = 0;
    x->atoms = nullptr;
    x->flags = 0;
    x->capacity = 0;
    x->lock = nullptr;
    *nesting_slot(x) = nullptr;
    if (ac < 0)
        ac = 0;
    if (realloc_nolock(x, ac, true, false) != 0) {
        x->count = 0;
        return x;
    }
    for (long i = 0; i < ac; ++i)
        x->atoms[i] = av ? av[i] : zero_atom();
    kiv::data::nest_link_atoms(x, ac, x->atoms, false);  // nothing holds x yet
    return x;
}

// Releases what the array holds, not the memory of x itself.
void atomarray_free(t_atomarray* x)
{
    if (!x)
        return;
    // With a lock, the objects it owned are freed after the lock is released.
    std::vector<atom> owned;
    {
        array_lock lock(x, array_lock::write);
        if (lock.held())
            owned = take_atoms_nolock(x);
        else
            atomarray_dispose_nolock(x);
        free_block(x);
        x->atoms = nullptr;
        x->capacity = 0;
    }
    free_objects(owned);
    kiv::data::nest_forget(x);
    // Comes last, since the guard above has to release the lock before it can be destroyed.
    if (x->lock) {
        systhread_rwlock_free(x->lock);
        x->lock = nullptr;
    }
}

// Makes or destroys the lock to match the flag and takes no lock itself, so call it while no other
// thread uses the array.
KIV_EXPORT void atomarray_flags(t_atomarray* x, t_atom_long flags)
{
    if (!x)
        return;
    x->flags = static_cast<t_atom_ulong>(flags);
    if ((x->flags & ATOMARRAY_FLAG_LOCKED) && !x->lock) {
        systhread_rwlock_new(&x->lock, SYSTHREAD_RWLOCK_NORMAL);
    } else if (!(x->flags & ATOMARRAY_FLAG_LOCKED) && x->lock) {
        systhread_rwlock_free(x->lock);
        x->lock = nullptr;
    }
}

KIV_EXPORT t_atom_long atomarray_getflags(t_atomarray* x)
{
    return x ? static_cast<t_atom_long>(x->flags) : 0;
}

t_kiv_err atomarray_setatoms_nolock(t_atomarray* x, long ac, const atom* av)
{
    return set_atoms_nolock(x, ac, av, false);
}

// The guard covers the whole replacement, including the freeing of owned objects that leave the
// array.
KIV_EXPORT t_kiv_err atomarray_setatoms(t_atomarray* x, long ac, const atom* av)
{
    if (!x)
        return -1;
    array_lock lock(x, array_lock::write);
    return set_atoms_nolock(x, ac, av, false);
}

t_kiv_err atomarray_setatoms64(t_atomarray* x, t_atom_long ac, const atom* av)
{
    if (!x)
        return -1;
    array_lock lock(x, array_lock::write);
    return set_atoms_nolock(x, ac, av, false);
}

KIV_EXPORT t_kiv_err atomarray_setatoms_clone(t_atomarray* x, long ac, const atom* av)
{
    if (!x)
        return -1;
    array_lock lock(x, array_lock::write);
    return set_atoms_nolock(x, ac, av, true);
}

// Gives the array's own block, not a copy: the caller must not free it, and a later growth can
// replace it. The guard ends on return and does not cover the use of the pointer.
KIV_EXPORT t_kiv_err atomarray_getatoms(t_atomarray* x, long* ac, atom** av)
{
    if (!x || !ac || !av)
        return -1;
    array_lock lock(x, array_lock::read);
    *ac = static_cast<long>(x->count);
    *av = x->atoms;
    return 0;
}

t_kiv_err atomarray_getatoms64(t_atomarray* x, t_atom_long* ac, atom** av)
{
    if (!x || !ac || !av)
        return -1;
    array_lock lock(x, array_lock::read);
    *ac = x->count;
    *av = x->atoms;
    return 0;
}

KIV_EXPORT t_kiv_err atomarray_getindex(t_atomarray* x, long index, atom* a)
{
    if (!x || !a)
        return -1;
    array_lock lock(x, array_lock::read);
    if (index < 0 || index >= x->count)
        return -1;
    *a = x->atoms[index];
    return 0;
}

t_kiv_err atomarray_setindex_nolock(t_atomarray* x, long index, const atom* a)
{
    // adopt is tested last because it makes links, which may happen only once the index is known
    // to be good.
    if (!x || !a || index < 0 || index >= x->count || !adopt(x, 1, a))
        return -1;
    // The old atom is unlinked after the new one is accepted, so a refusal leaves both slot and
    // link unchanged.
    let_go(x, 1, x->atoms + index);
    x->atoms[index] = *a;
    return 0;
}

t_kiv_err atomarray_setindex(t_atomarray* x, long index, const atom* a)
{
    array_lock lock(x, array_lock::write);
    return atomarray_setindex_nolock(x, index, a);
}

KIV_EXPORT t_atom_long atomarray_getsize(t_atomarray* x)
{
    array_lock lock(x, array_lock::read);
    return x->count;
}

// Null means that no lock was taken. The unlock functions test the same flag and pointer again, so
// the flags must not change between locking and unlocking.
t_systhread_rwlock atomarray_rdlock(t_atomarray* x)
{
    if (!x || !(x->flags & ATOMARRAY_FLAG_LOCKED) || !x->lock)
        return nullptr;
    systhread_rwlock_rdlock(x->lock);
    return x->lock;
}

t_systhread_rwlock atomarray_wrlock(t_atomarray* x)
{
    if (!x || !(x->flags & ATOMARRAY_FLAG_LOCKED) || !x->lock)
        return nullptr;
    systhread_rwlock_wrlock(x->lock);
    return x->lock;
}

void atomarray_rdunlock(t_atomarray* x)
{
    if (x && (x->flags & ATOMARRAY_FLAG_LOCKED) && x->lock)
        systhread_rwlock_rdunlock(x->lock);
}

void atomarray_wrunlock(t_atomarray* x)
{
    if (x && (x->flags & ATOMARRAY_FLAG_LOCKED) && x->lock)
        systhread_rwlock_wrunlock(x->lock);
}

}  // extern "C"
