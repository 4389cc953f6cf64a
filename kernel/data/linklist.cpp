// Linked list: creation, ownership flags and the lock switch.
#include <new>

#include "data/linklist_internal.h"
#include "kiv/sysmem.h"

using namespace kiv::data;

namespace {

void* make_lock(t_atom_long locktype)
{
    if (locktype == LINKLIST_LOCK_MUTEX) {
        t_systhread_mutex m = nullptr;
        if (systhread_mutex_new(&m, SYSTHREAD_MUTEX_NORMAL) == 0)
            return m;
    } else if (locktype == LINKLIST_LOCK_RWLOCK) {
        t_systhread_rwlock rw = nullptr;
        if (systhread_rwlock_new(&rw, SYSTHREAD_RWLOCK_NORMAL) == 0)
            return rw;
    }
    return nullptr;
}

t_linklist* make_list(t_atom_long locktype, t_atom_long readonly)
{
    auto x = static_cast<t_linklist*>(object_alloc(linklist_class()));
    if (!x)
        return nullptr;
    // The class skips zero-filling: every field is set here.
    new (&x->count) std::atomic<t_atom_long>(0);
    x->head = nullptr;
    x->tail = nullptr;
    new (&x->readonly) std::atomic<t_atom_long>(readonly);
    x->lock = (locktype == LINKLIST_LOCK_MUTEX && readonly) ? nullptr : make_lock(locktype);
    new (&x->stepcache) std::atomic<t_llelem*>(nullptr);
    x->flags = 0;
    new (&x->depth) std::atomic<int32_t>(0);
    x->removal_pending = 0;
    x->locktype = locktype;
    x->detached = nullptr;
    return x;
}

}  // namespace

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

void linklist_free(t_linklist* x)
{
    if (!x)
        return;
    linklist_clear(x);
    if (x->lock) {
        if (x->locktype == LINKLIST_LOCK_RWLOCK)
            systhread_rwlock_free(static_cast<t_systhread_rwlock>(x->lock));
        else
            systhread_mutex_free(static_cast<t_systhread_mutex>(x->lock));
        x->lock = nullptr;
    }
    if (x->detached) {
        for (t_llelem* e : *x->detached)
            sysmem_freeptr(e);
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
    freeobject(x);
}

void linklist_flags(t_linklist* x, t_atom_long flags)
{
    if (!x)
        return;
    list_lock lk(x, lock_mode::write);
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
    {
        list_lock lk(x, lock_mode::write);
        x->readonly.store(readonly, std::memory_order_relaxed);
    }
    // A list made read-only at birth gains its lock when the switch is cleared.
    if (!readonly && !x->lock)
        x->lock = make_lock(x->locktype);
}

t_atom_long linklist_getsize(t_linklist* x)
{
    return x ? x->count.load(std::memory_order_relaxed) : 0;
}

t_atom_long linklist_isiterating(t_linklist* x)
{
    return x ? x->depth.load(std::memory_order_relaxed) : 0;
}
