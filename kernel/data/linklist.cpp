// Linked list: creation, ownership flags and the lock switch.
#include <cstring>
#include <new>

#include "data/linklist_internal.h"
#include "kiv/sysmem.h"

using namespace kiv::data;

namespace {

// Sets every field of a new list (the class skips zero-filling).
t_linklist* init_list(t_linklist* x, t_atom_long locktype, t_atom_long readonly)
{
    // The block is raw memory, so the atomic fields are constructed in place; the plain ones only
    // need a value.
    new (&x->count) std::atomic<t_atom_long>(0);
    x->head = nullptr;
    x->tail = nullptr;
    new (&x->readonly) std::atomic<t_atom_long>(readonly);
    new (&x->lock) std::atomic<void*>(nullptr);
    new (&x->stepcache) std::atomic<t_llelem*>(nullptr);
    x->flags = 0;
    new (&x->depth) std::atomic<int32_t>(0);
    new (&x->mutex_word) std::atomic<uint32_t>(0);
    x->removal_pending = 0;
    // Any other value becomes "no lock", so list_lock has just three types to deal with.
    x->locktype = locktype == LINKLIST_LOCK_MUTEX || locktype == LINKLIST_LOCK_RWLOCK
                      ? static_cast<std::int32_t>(locktype)
                      : LINKLIST_LOCK_NONE;
    x->detached = nullptr;
    // A fresh number keeps elem_at from using a position that some thread remembers for an earlier
    // list at the same address.
    new (&x->shape) std::atomic<uint64_t>(new_shape());
    x->total = nullptr;
    return x;
}

t_linklist* make_list(t_atom_long locktype, t_atom_long readonly)
{
    auto x = static_cast<t_linklist*>(object_alloc(linklist_class()));
    return x ? init_list(x, locktype, readonly) : nullptr;
}

}  // namespace

namespace kiv::data {

// A slot list is a plain memory block and does not come from object_alloc, so it must go back
// through free_slot_list, never through freeobject.
t_linklist* new_slot_list(t_atom_long readonly)
{
    auto x = reinterpret_cast<t_linklist*>(sysmem_newptr(sizeof(t_linklist)));
    if (!x)
        return nullptr;
    // init_list does not touch the object header, so it is cleared here.
    std::memset(static_cast<void*>(&x->ob), 0, sizeof(x->ob));
    return init_list(x, LINKLIST_LOCK_MUTEX, readonly);
}

void free_slot_list(t_linklist* x)
{
    if (!x)
        return;
    // linklist_free still works on the list's fields, so the destructor and the release of the
    // block have to follow it.
    linklist_free(x);
    x->~_linklist();
    sysmem_freeptr(x);
}

}  // namespace kiv::data

t_linklist* linklist_new(void)
{
    return make_list(LINKLIST_LOCK_MUTEX, 0);
}

t_linklist* linklist_new_locktype(t_atom_long locktype)
{
    return make_list(locktype, 0);
}

t_linklist* linklist_new_readonly(t_atom_long readonly)
{
    return make_list(LINKLIST_LOCK_MUTEX, readonly);
}

// Empties the list but keeps its own block, which free_slot_list or the object system gives back
// afterwards.
void linklist_free(t_linklist* x)
{
    if (!x)
        return;
    linklist_clear(x);
    free_lock(x);
    if (x->detached) {
        // free_elem returns the element's block only and does nothing to an item.
        for (t_llelem* e : *x->detached)
            free_elem(e);
        delete x->detached;
        x->detached = nullptr;
    }
}

void linklist_chuck(t_linklist* x)
{
    if (!x)
        return;
    {
        list_lock lk(x, lock_mode::write);
        x->flags = LINKLIST_FLAG_DATA;  // the destructor's clear then frees no item
    }
    // The lock's scope has to end first, or its release would touch a list that is already gone.
    freeobject(x);
}

void linklist_flags(t_linklist* x, t_atom_long flags)
{
    if (!x)
        return;
    list_lock lk(x, lock_mode::write);
    // Replaces the whole word: to add one flag, combine it with the result of linklist_getflags.
    x->flags = flags;
}

t_atom_long linklist_getflags(t_linklist* x)
{
    if (!x)
        return 0;
    list_lock lk(x, lock_mode::read);
    return x->flags;
}

t_atom_long linklist_objptrflags(t_linklist* x, void* o, t_atom_long flags)
{
    if (!x)
        return 0;
    list_lock lk(x, lock_mode::write);
    if (t_llelem* e = find_elem(x, o))
        e->flags = flags;
    return 0;
}

t_atom_long linklist_getobjptrflags(t_linklist* x, void* o)
{
    if (!x)
        return 0;
    list_lock lk(x, lock_mode::read);
    t_llelem* e = find_elem(x, o);
    return e ? e->flags : 0;
}

void linklist_readonly(t_linklist* x, t_atom_long readonly)
{
    if (!x)
        return;
    // A read-write list whose lock was never made has had no locked use that the switch must
    // wait for; nor has a list of lock type 2.
    if (x->locktype != LINKLIST_LOCK_MUTEX && !x->lock.load(std::memory_order_acquire)) {
        x->readonly.store(readonly, std::memory_order_relaxed);
        return;
    }
    // Once readonly is set, list_lock skips the mutex, so the switch waits here until no thread is
    // inside the list. The mutex is still released afterwards, because list_lock goes by what it
    // holds and not by readonly.
    list_lock lk(x, lock_mode::write);
    x->readonly.store(readonly, std::memory_order_relaxed);
}

t_atom_long linklist_getsize(t_linklist* x)
{
    // Read without the lock. Elements waiting for a deferred removal still count: after one of
    // three is removed in the middle of a walk, this can give 3 until the sweep.
    return x ? x->count.load(std::memory_order_relaxed) : 0;
}

t_atom_long linklist_isiterating(t_linklist* x)
{
    // Gives the number of walks in progress over all threads, not just 0 or 1.
    return x ? x->depth.load(std::memory_order_relaxed) : 0;
}
