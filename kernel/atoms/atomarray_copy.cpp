// Atom arrays: copying and cloning atoms and whole arrays.
#include <atomic>
#include <cstring>
#include <vector>

#include "dictionary/dictionary_nesting.h"
#include "kiv/object.h"
#include "kiv/sysmem.h"
#include "objects/object_live.h"
#include "atoms/atomarray_internal.h"

using namespace kiv::atomarrays;

namespace {

constexpr const char* kArrayCloneFailed = "atomarray_clone: non-clonable entity; class is %s";
constexpr const char* kCloneAtomsFailed = "cloneatoms: non-clonable object; class is %s";

// The copy rules shared by every copy and clone of an atom list.
t_kiv_err copy_out(t_atom_long count, const atom* atoms, long* n, atom** dest)
{
    if (!n || !dest)
        return -1;
    if (*n > 0 && *dest) {
        long copied = count < *n ? static_cast<long>(count) : *n;
        if (copied > 0)
            std::memcpy(*dest, atoms, static_cast<size_t>(copied) * sizeof(atom));
        *n = copied;
        return 0;
    }
    atom* block = count > 0 ? reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(count) * sizeof(atom)))
                            : nullptr;
    if (!block) {
        *dest = nullptr;
        *n = 0;
        return -1;
    }
    std::memcpy(block, atoms, static_cast<size_t>(count) * sizeof(atom));
    *dest = block;
    *n = static_cast<long>(count);
    return 0;
}

}  // namespace

extern "C" {

KIV_EXPORT t_kiv_err copyatoms(long ac, const atom* av, long* n, atom** dest)
{
    return copy_out(av ? ac : 0, av, n, dest);
}

KIV_EXPORT t_kiv_err cloneatoms(long ac, const atom* av, long* n, atom** dest)
{
    t_kiv_err err = copy_out(av ? ac : 0, av, n, dest);
    if (err == 0)
        clone_objects(*n, *dest, true, kCloneAtomsFailed);
    return err;
}

KIV_EXPORT t_kiv_err atomarray_copyatoms(t_atomarray* x, long* ac, atom** av)
{
    if (!x)
        return -1;
    array_lock lock(x, array_lock::read);
    return copy_out(x->count, x->atoms, ac, av);
}

t_kiv_err atomarray_cloneatoms(t_atomarray* x, long* ac, atom** av)
{
    if (!x)
        return -1;
    array_lock lock(x, array_lock::read);
    t_kiv_err err = copy_out(x->count, x->atoms, ac, av);
    if (err == 0)
        clone_objects(*ac, *av, true, kCloneAtomsFailed);
    return err;
}

KIV_EXPORT t_atomarray* atomarray_duplicate(t_atomarray* x)
{
    if (!x)
        return nullptr;
    array_lock lock(x, array_lock::read);
    return atomarray_new(static_cast<long>(x->count), x->atoms);
}

}  // extern "C"

namespace {

// Gives dst the atoms (clones already, dst's now) and the flags under dst's lock, and frees
// what dst held once the lock is released; on failure the clones are freed and dst is empty.
t_kiv_err install_clones(t_atomarray* dst, const std::vector<atom>& clones, t_atom_ulong flags)
{
    const auto n = static_cast<t_atom_long>(clones.size());
    std::vector<atom> old;
    t_kiv_err err = 0;
    {
        array_lock lock(dst, array_lock::write);
        old = take_atoms_nolock(dst);
        if (realloc_nolock(dst, n, true, false) != 0) {
            err = -1;
        } else {
            // A lock made here is new: the guard above holds only the lock that existed before.
            const t_atom_ulong now = (dst->flags & ATOMARRAY_FLAG_LOCKED) | flags;
            if (now != dst->flags)
                std::atomic_ref<t_atom_ulong>(dst->flags).store(now, std::memory_order_relaxed);
            if ((dst->flags & ATOMARRAY_FLAG_LOCKED) && !dst->lock)
                systhread_rwlock_new(&dst->lock, SYSTHREAD_RWLOCK_NORMAL);
            if (n > 0)
                std::memcpy(dst->atoms, clones.data(), static_cast<size_t>(n) * sizeof(atom));
            kiv::data::nest_link_atoms(dst, n, dst->atoms, false);  // new objects
        }
    }
    free_objects(old);
    if (err)
        free_objects(clones);
    return err;
}

// The source's atoms are copied under its lock, with their objects retained when it has one
// (its lock guards them), and cloned after it; the destination then takes the clones under its
// own lock. No two arrays are locked together. A source holding an object that cannot be
// retained is cloned under its lock, as it is read.
t_kiv_err clone_into(t_atomarray* src, t_atomarray* dst)
{
    std::vector<atom> atoms;
    std::vector<void*> retained;
    t_atom_ulong flags = 0;
    bool cloned = false;
    {
        array_lock lock(src, array_lock::read);
        flags = src->flags;
        if (src->count > 0)
            atoms.assign(src->atoms, src->atoms + src->count);
        if (lock.held()) {
            for (const atom& a : atoms) {
                void* o = a.a_type == atomtype_object ? a.a_w.w_obj : nullptr;
                if (!o)
                    continue;
                if (!kiv::objects::live_object_usable(o) || object_retain(o) != 0) {
                    clone_objects(static_cast<t_atom_long>(atoms.size()), atoms.data(), false, kArrayCloneFailed);
                    cloned = true;
                    break;
                }
                retained.push_back(o);
            }
        }
    }
    if (!cloned)
        clone_objects(static_cast<t_atom_long>(atoms.size()), atoms.data(), false, kArrayCloneFailed);
    for (void* o : retained)
        object_release(o);
    return install_clones(dst, atoms, flags);
}

}  // namespace

void kiv::atomarrays::clone_atom(atom& a)
{
    clone_objects(1, &a, false, kArrayCloneFailed);
}

void kiv::atomarrays::free_clones(const std::vector<atom>& atoms, const std::vector<bool>& cloned)
{
    std::vector<atom> clones;
    for (size_t k = 0; k < atoms.size() && k < cloned.size(); ++k)
        if (cloned[k])
            clones.push_back(atoms[k]);
    free_objects(clones);
}

t_atomarray* kiv::atomarrays::clone_of_atoms(std::vector<atom> atoms, t_atom_ulong flags,
                                             const std::vector<bool>& cloned)
{
    t_atomarray* copy = atomarray_new(0, nullptr);
    if (!copy) {
        free_clones(atoms, cloned);
        return nullptr;
    }
    // Arrays nested too deep in copies are left empty and fail the outermost copy.
    t_kiv_err err = 0;
    if (kiv::data::copy_enter()) {
        for (size_t k = 0; k < atoms.size(); ++k)
            if (k >= cloned.size() || !cloned[k])
                clone_atom(atoms[k]);
        err = install_clones(copy, atoms, flags);
    } else {
        free_clones(atoms, cloned);
    }
    if (!kiv::data::copy_leave("atomarray_clone"))
        err = -1;
    if (err) {
        object_free(copy);
        return nullptr;
    }
    return copy;
}

extern "C" {

KIV_EXPORT t_kiv_err atomarray_clone_to_existing(t_atomarray* src, t_atomarray* dst)
{
    if (!src || !dst || src == dst)
        return -1;
    // Arrays nested too deep in copies are left empty and fail the outermost copy.
    t_kiv_err err = kiv::data::copy_enter() ? clone_into(src, dst) : 0;
    if (!kiv::data::copy_leave("atomarray_clone"))
        err = -1;
    return err;
}

KIV_EXPORT t_atomarray* atomarray_clone(t_atomarray* x)
{
    if (!x)
        return nullptr;
    t_atomarray* copy = atomarray_new(0, nullptr);
    if (copy && atomarray_clone_to_existing(x, copy) != 0) {
        object_free(copy);
        return nullptr;
    }
    return copy;
}

}  // extern "C"
