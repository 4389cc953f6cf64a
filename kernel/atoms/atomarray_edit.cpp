// Atom arrays: appending, prepending, inserting, removing, moving, room and walks.
#include <cstring>
#include <vector>

#include "dictionary/dictionary_nesting.h"
#include "kiv/sysmem.h"
#include "atoms/atomarray_internal.h"

using namespace kiv::atomarrays;

namespace {

// The source atoms, copied aside when they lie in the array's own block (which a resize frees).
const atom* stable_source(const t_atomarray* x, long ac, const atom* av, std::vector<atom>& copy)
{
    // The test runs over the capacity, not the count, since a resize replaces the whole block. A
    // source elsewhere is returned as it is and copy stays empty. The caller owns copy, so the
    // returned pointer stays good through its resize.
    if (x->atoms && av >= x->atoms && av < x->atoms + x->capacity) {
        copy.assign(av, av + ac);
        return copy.data();
    }
    return av;
}

// The write lock must already be held. Nothing to add is a success, while a null source or a
// refused adopt gives -1. An array without atoms goes to set_atoms_nolock, which does the whole
// job, so the steps below can count on an existing block.
t_kiv_err append_nolock(t_atomarray* x, long ac, const atom* av)
{
    if (ac <= 0)
        return 0;
    if (!av)
        return -1;
    if (x->count == 0 || !x->atoms)
        return set_atoms_nolock(x, ac, av, false);
    // This comes before the resize, so a refusal (one of the atoms is x or holds it) leaves block
    // and count as they were.
    if (!adopt(x, ac, av))
        return -1;
    std::vector<atom> copy;
    av = stable_source(x, ac, av, copy);
    // The resize sets the count itself, so the old one is kept to find the first new slot: with 3
    // atoms and ac 2 the count becomes 5 and the new atoms go to slots 3 and 4.
    t_atom_long old = x->count;
    if (t_kiv_err err = realloc_nolock(x, old + ac, true, true)) {
        // The old block stays after a failed resize, so only the links recorded by adopt have to
        // be taken back.
        let_go(x, ac, av);
        return err;
    }
    std::memcpy(x->atoms + old, av, static_cast<size_t>(ac) * sizeof(atom));
    return 0;
}

// Works in the order of append_nolock, but has no result: a refused or failed prepend just leaves
// the array as it was.
void prepend_nolock(t_atomarray* x, long ac, const atom* av)
{
    if (ac <= 0 || !av)
        return;
    if (x->count == 0 || !x->atoms) {
        set_atoms_nolock(x, ac, av, false);
        return;
    }
    if (!adopt(x, ac, av))
        return;
    std::vector<atom> copy;
    av = stable_source(x, ac, av, copy);
    t_atom_long old = x->count;
    if (realloc_nolock(x, old + ac, true, true) != 0) {
        let_go(x, ac, av);
        return;
    }
    // The old and new places overlap, hence memmove. With 3 atoms and ac 2, atoms 0 to 2 move to
    // slots 2 to 4 before slots 0 and 1 are written; the other order would overwrite atoms not yet
    // moved.
    std::memmove(x->atoms + ac, x->atoms, static_cast<size_t>(old) * sizeof(atom));
    std::memcpy(x->atoms, av, static_cast<size_t>(ac) * sizeof(atom));
}

// Removes the atom at index (within the array) and returns it.
atom remove_at(t_atomarray* x, long index)
{
    // The caller checks the index. Only the link is dropped here; a held object is not freed and
    // stays reachable through the returned atom.
    atom removed = x->atoms[index];
    let_go(x, 1, &removed);
    // With 5 atoms and index 1, the 5 - 1 - 1 = 3 atoms behind it move down one slot. For the last
    // atom the size is 0 and nothing moves.
    std::memmove(x->atoms + index, x->atoms + index + 1, static_cast<size_t>(x->count - index - 1) * sizeof(atom));
    --x->count;
    // The slot behind the new end still has the old last atom, so it is cleared to leave no stale
    // object pointer there.
    std::memset(x->atoms + x->count, 0, sizeof(atom));
    return removed;
}

bool within(const t_atomarray* x, long index)
{
    return index >= 0 && index < x->count;
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err atomarray_appendatom(t_atomarray* x, const atom* a)
{
    array_lock lock(x, array_lock::write);
    return append_nolock(x, 1, a);
}

KIV_EXPORT t_kiv_err atomarray_appendatoms(t_atomarray* x, long ac, const atom* av)
{
    array_lock lock(x, array_lock::write);
    return append_nolock(x, ac, av);
}

// Drops the result, so a caller that must know whether the atoms went in needs another form.
void atomarray_appendatoms_nolock(t_atomarray* x, long ac, const atom* av)
{
    append_nolock(x, ac, av);
}

KIV_EXPORT void atomarray_prependatom(t_atomarray* x, const atom* a)
{
    array_lock lock(x, array_lock::write);
    prepend_nolock(x, 1, a);
}

KIV_EXPORT void atomarray_prependatoms(t_atomarray* x, long ac, const atom* av)
{
    array_lock lock(x, array_lock::write);
    prepend_nolock(x, ac, av);
}

void atomarray_prependatoms_nolock(t_atomarray* x, long ac, const atom* av)
{
    prepend_nolock(x, ac, av);
}

void atomarray_insertatom_atindex_nolock(t_atomarray* x, long index, const atom* a)
{
    if (!a)
        return;
    if (x->count == 0 || !x->atoms) {
        // An array without atoms has just one place to insert at, so another index is ignored.
        if (index == 0)
            set_atoms_nolock(x, 1, a, false);
        return;
    }
    // An index equal to the count is allowed and appends, in which case the memmove below moves
    // nothing. The range is tested before adopt, so a bad index records no link.
    if (index < 0 || index > x->count || !adopt(x, 1, a))
        return;
    atom value = *a;  // a may lie in the block that the resize replaces
    t_atom_long old = x->count;
    if (realloc_nolock(x, old + 1, true, true) != 0) {
        let_go(x, 1, &value);
        return;
    }
    std::memmove(x->atoms + index + 1, x->atoms + index, static_cast<size_t>(old - index) * sizeof(atom));
    x->atoms[index] = value;
}

KIV_EXPORT void atomarray_insertatom_atindex(t_atomarray* x, long index, const atom* a)
{
    array_lock lock(x, array_lock::write);
    atomarray_insertatom_atindex_nolock(x, index, a);
}

KIV_EXPORT void atomarray_chuckindex(t_atomarray* x, long index)
{
    array_lock lock(x, array_lock::write);
    if (within(x, index))
        remove_at(x, index);
}

// Here freeobj alone decides whether the object is freed; the array's owning flag is not looked
// at. The atom leaves the array first, so the array no longer refers to the object when it is
// freed.
void atomarray_deleteindex_nolock(t_atomarray* x, long index, long freeobj)
{
    if (!within(x, index))
        return;
    atom removed = remove_at(x, index);
    if (freeobj && holds_object(removed))
        kiv::data::free_released(removed.a_w.w_obj);
}

// Moves the atoms from index on by one slot and leaves the count alone; only the sign of direction
// matters. For a b c d and index 1, a negative direction gives a c d d and a positive one a b b c.
t_kiv_err atomarray_shift(t_atomarray* x, long index, long direction)
{
    array_lock lock(x, array_lock::write);
    if (!within(x, index))
        return -1;
    size_t moved = static_cast<size_t>(x->count - index - 1) * sizeof(atom);
    if (moved > 0 && direction != 0) {
        // One atom is overwritten and another is then held twice.
        atom* lost = direction < 0 ? x->atoms + index : x->atoms + x->count - 1;
        // Both pointers name slots as they are before the memmove, so the links must be changed
        // first. In the example, moving down loses b and doubles d, and moving up loses d and
        // doubles b.
        atom* doubled = direction < 0 ? x->atoms + x->count - 1 : x->atoms + index;
        kiv::data::nest_link_atoms(x, 1, doubled, false);
        let_go(x, 1, lost);
    }
    if (direction < 0)
        std::memmove(x->atoms + index, x->atoms + index + 1, moved);
    else if (direction > 0)
        std::memmove(x->atoms + index + 1, x->atoms + index, moved);
    return 0;
}

// Block and capacity stay for later use. Held objects are not freed, even in an array that owns
// them; atomarray_dispose is the form that does that.
KIV_EXPORT void atomarray_clear(t_atomarray* x)
{
    array_lock lock(x, array_lock::write);
    if (x->atoms) {
        kiv::data::nest_drop_all(x);
        std::memset(x->atoms, 0, static_cast<size_t>(x->count) * sizeof(atom));
    }
    x->count = 0;
}

void atomarray_dispose_nolock(t_atomarray* x)
{
    if (!x->atoms) {
        x->count = 0;
        return;
    }
    kiv::data::nest_drop_all(x);
    // The links were dropped just above, so no nesting record of x still names an object when it
    // is freed. The atoms are wiped only afterwards, because the freeing reads them.
    if (x->flags & ATOMARRAY_FLAG_OWNS_OBJECTS)
        free_held_objects(x, 0, x->count);
    std::memset(x->atoms, 0, static_cast<size_t>(x->count) * sizeof(atom));
    x->count = 0;
}

KIV_EXPORT void atomarray_dispose(t_atomarray* x)
{
    array_lock lock(x, array_lock::write);
    atomarray_dispose_nolock(x);
}

// The atoms are preserved and the count is not raised. By the rule of realloc_nolock, a size below
// the count cuts the count down to it.
t_kiv_err atomarray_reserve(t_atomarray* x, t_atom_long size)
{
    array_lock lock(x, array_lock::write);
    return realloc_nolock(x, size, false, true);
}

t_kiv_err atomarray_shrink(t_atomarray* x)
{
    array_lock lock(x, array_lock::write);
    if (x->capacity == static_cast<t_atom_ulong>(x->count))
        return 0;
    atom* block = nullptr;
    if (x->count > 0) {
        block = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(x->count) * sizeof(atom)));
        // Shrinking only saves memory, so a failed allocation still counts as success and the
        // array keeps its larger block.
        if (!block)
            return 0;
        std::memcpy(block, x->atoms, static_cast<size_t>(x->count) * sizeof(atom));
    }
    // free_block leaves x->atoms pointing at the old room, so the pointer is replaced right after.
    // An empty array ends with a null block and capacity 0, a state the other functions test for.
    free_block(x);
    x->atoms = block;
    x->capacity = static_cast<t_atom_ulong>(x->count);
    return 0;
}

KIV_EXPORT void atomarray_funall(t_atomarray* x, t_atomarray_fun fun, void* arg)
{
    if (!x || !fun)
        return;
    array_lock lock(x, array_lock::write);
    for (t_atom_long i = 0; i < x->count; ++i) {
        atom* a = x->atoms + i;
        // The lock is released around each call, so fun may itself use functions that lock this
        // array. Count and block are read again after relocking, which lets the walk follow a
        // change in length.
        lock.unlock();
        fun(a, arg);
        lock.relock();
    }
}

}  // extern "C"
