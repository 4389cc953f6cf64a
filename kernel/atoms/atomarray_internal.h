// Shared parts of the atom array's sources: its class, its lock and its resizing.
#pragma once

#include <atomic>
#include <vector>

#include "kiv/atomarray.h"
#include "kiv/class.h"

namespace kiv::atomarrays {

// The class "atomarray", made on first use; null when it cannot be made.
kivclass* atomarray_class();

// Atoms that fit in the array's own object, after its fields (the class size makes room).
inline constexpr t_atom_ulong kInlineAtoms = 4;

// The room for kInlineAtoms atoms inside x's object.
inline atom* inline_atoms(t_atomarray* x)
{
    return reinterpret_cast<atom*>(x + 1);
}

// The word after the inline atoms (the class size makes room) that points to the record of
// which containers hold x and which it holds (data/dictionary_nesting.cpp); null for none.
inline void** nesting_slot(t_atomarray* x)
{
    return reinterpret_cast<void**>(inline_atoms(x) + kInlineAtoms);
}

// Frees x's block unless it is the room inside the object (x->atoms is left as it is).
void free_block(t_atomarray* x);
// Moves atoms kept inside the object to a kernel block of the same capacity, so that the block
// can change hands; -4 when it cannot be had (nothing changes).
t_kiv_err own_block(t_atomarray* x);

// The integer 0 that fills new arrays without source atoms.
const atom& zero_atom();

// Takes the array's read or write lock for its lifetime when the array locks.
class array_lock {
public:
    enum mode { read, write };
    // The flags are read before any lock is held: a clone changes them under the write lock.
    array_lock(t_atomarray* x, mode m)
        : lock_(x && (std::atomic_ref<t_atom_ulong>(x->flags).load(std::memory_order_relaxed) &
                      ATOMARRAY_FLAG_LOCKED)
                    ? x->lock
                    : nullptr),
          mode_(m)
    {
        relock();
    }
    ~array_lock() { unlock(); }
    array_lock(const array_lock&) = delete;
    array_lock& operator=(const array_lock&) = delete;

    bool held() const { return held_; }
    void unlock()
    {
        if (!held_)
            return;
        held_ = false;
        if (mode_ == read)
            systhread_rwlock_rdunlock(lock_);
        else
            systhread_rwlock_wrunlock(lock_);
    }
    void relock()
    {
        if (held_ || !lock_)
            return;
        if (mode_ == read)
            systhread_rwlock_rdlock(lock_);
        else
            systhread_rwlock_wrlock(lock_);
        held_ = true;
    }

private:
    t_systhread_rwlock lock_;
    mode mode_;
    bool held_ = false;
};

// Whether the atom holds an object an owning array frees: an object atom whose pointer and
// first header word are not null.
inline bool holds_object(const atom& a)
{
    return a.a_type == atomtype_object && a.a_w.w_obj && *static_cast<void* const*>(a.a_w.w_obj);
}

// Records that x holds the dictionaries and atom arrays among av; false, with an error and
// nothing recorded, when one of them is x or holds it.
bool adopt(t_atomarray* x, t_atom_long ac, const atom* av);
// Forgets that x holds the dictionaries and atom arrays among av (atoms leaving the array).
void let_go(t_atomarray* x, t_atom_long ac, const atom* av);

// Frees the held objects of atoms [from, to) (the caller checks ownership).
void free_held_objects(t_atomarray* x, t_atom_long from, t_atom_long to);
// Frees each distinct held object of av[0, n).
void free_objects(const std::vector<atom>& av);
// With the write lock held: empties x (its links dropped) and returns the atoms of the objects
// it owned, to be freed with free_objects once the lock is released.
std::vector<atom> take_atoms_nolock(t_atomarray* x);

// Resizes the block to hold n atoms (growth policy of the array). Unless preserve is set the
// array is emptied first (owned objects freed). With setcount, or when n is below the count,
// the count becomes n. 0, or -4 when the block cannot be had (the old block stays).
t_kiv_err realloc_nolock(t_atomarray* x, t_atom_long n, bool setcount, bool preserve);

// Sets the atoms (the worker of every setatoms form); clone replaces objects by their clones.
t_kiv_err set_atoms_nolock(t_atomarray* x, t_atom_long ac, const atom* av, bool clone);

// A new array of the given flags holding the atoms with their objects cloned, as atomarray_clone
// makes one (within the depth of nested copies); null when it cannot be made or is too deep.
// The atoms marked in cloned hold clones already: the new array's, or freed when it takes none.
t_atomarray* clone_of_atoms(std::vector<atom> atoms, t_atom_ulong flags, const std::vector<bool>& cloned = {});
// Replaces an object atom's object by its clone, as an array clone does (null, with the
// message, for one that cannot be cloned).
void clone_atom(atom& a);
// Frees the objects of the atoms marked in cloned (clones that no array took).
void free_clones(const std::vector<atom>& atoms, const std::vector<bool>& cloned);

// Replaces each object atom of [av, av + ac) by the object's "object_clone" answer; a
// non-clonable object becomes null (keep false) or stays (keep true), reported with message.
void clone_objects(t_atom_long ac, atom* av, bool keep, const char* message);

}  // namespace kiv::atomarrays
