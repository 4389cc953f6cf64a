// Linked list: locking, element life and deferred removal shared by every list operation.
#include <atomic>
#include <cstdint>
#include <new>

#include "data/linklist_internal.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "platform/small_blocks.h"

namespace kiv::data {

namespace {

// Innermost walk of the calling thread (any list).
thread_local walk_record* t_walks = nullptr;

walk_record* innermost_walk(t_linklist* x)
{
    for (walk_record* w = t_walks; w; w = w->outer)
        if (w->list == x)
            return w;
    return nullptr;
}

// A list of lock type 0 locks a word of its own, so that it needs no lock record: most
// lists are small (the slot lists of hash tables hold an entry or two).
void lock_word(std::atomic<uint32_t>& w)
{
    uint32_t seen = 0;
    if (w.compare_exchange_strong(seen, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    if (seen != 2)
        seen = w.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
        w.wait(2, std::memory_order_relaxed);
        seen = w.exchange(2, std::memory_order_acquire);
    }
}

void unlock_word(std::atomic<uint32_t>& w)
{
    if (w.exchange(0, std::memory_order_release) == 2)
        w.notify_one();
}

// Only lists of lock type 1 have a lock record: a read-write lock.
void* make_lock()
{
    t_systhread_rwlock rw = nullptr;
    return systhread_rwlock_new(&rw, SYSTHREAD_RWLOCK_NORMAL) == 0 ? rw : nullptr;
}

void drop_lock(void* lock)
{
    systhread_rwlock_free(static_cast<t_systhread_rwlock>(lock));
}

}  // namespace

void* lock_of(t_linklist* x)
{
    if (void* lock = x->lock.load(std::memory_order_acquire))
        return lock;
    if (x->locktype != LINKLIST_LOCK_RWLOCK)
        return nullptr;
    void* made = make_lock();
    if (!made)
        return nullptr;
    void* expected = nullptr;
    if (x->lock.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    drop_lock(made);  // another thread made it first
    return expected;
}

void free_lock(t_linklist* x)
{
    if (void* lock = x->lock.exchange(nullptr, std::memory_order_acq_rel))
        drop_lock(lock);
}

void list_lock::acquire()
{
    if (list_->locktype == LINKLIST_LOCK_RWLOCK) {
        auto rw = static_cast<t_systhread_rwlock>(lock_of(list_));
        if (!rw)
            return;
        if (mode_ == lock_mode::read)
            systhread_rwlock_rdlock(rw);
        else
            systhread_rwlock_wrlock(rw);
        held_ = rwlock;
    } else if (list_->locktype == LINKLIST_LOCK_MUTEX && !list_->readonly.load(std::memory_order_relaxed)) {
        lock_word(list_->mutex_word);
        held_ = mutex;
    }
}

void list_lock::release()
{
    if (held_ == rwlock) {
        auto rw = static_cast<t_systhread_rwlock>(list_->lock.load(std::memory_order_relaxed));
        if (mode_ == lock_mode::read)
            systhread_rwlock_rdunlock(rw);
        else
            systhread_rwlock_wrunlock(rw);
    } else if (held_ == mutex) {
        unlock_word(list_->mutex_word);
    }
    held_ = none;
}

walk_scope::walk_scope(t_linklist* x) : record_{x, nullptr, t_walks}
{
    t_walks = &record_;
    x->depth.fetch_add(1, std::memory_order_acq_rel);
}

walk_scope::~walk_scope()
{
    finish();
}

void walk_scope::finish()
{
    if (finished_)
        return;
    finished_ = true;
    t_linklist* x = record_.list;
    t_walks = record_.outer;
    x->depth.fetch_sub(1, std::memory_order_acq_rel);
    list_lock lk(x, lock_mode::write);
    if (x->removal_pending && x->depth.load(std::memory_order_acquire) == 0)
        sweep(x);
}

t_llelem* walk_scope::current() const
{
    return record_.current;
}

void release_item(const released_item& r)
{
    if (!r.item)
        return;
    t_atom_long f = r.listflags | r.elemflags;
    if (f & (LINKLIST_FLAG_REFERENCE | LINKLIST_FLAG_DATA))
        return;
    if (r.listflags & LINKLIST_FLAG_MEMORY)
        sysmem_freeptr(r.item);
    else
        freeobject(r.item);
}

// A walk holds an element while it visits it and remembers its successor. Freeing at once is
// therefore safe only for the element that the one walk in progress is visiting in this
// thread; every other removal during a walk is deferred to the sweep.
bool removable_now(t_linklist* x, t_llelem* e)
{
    int32_t depth = x->depth.load(std::memory_order_acquire);
    if (depth == 0)
        return true;
    if (depth > 1)
        return false;
    walk_record* w = innermost_walk(x);
    return w && w->current == e;
}

void forget_walk_current(t_linklist* x, t_llelem* e)
{
    if (walk_record* w = innermost_walk(x); w && w->current == e)
        w->current = nullptr;
}

void unlink_elem(t_linklist* x, t_llelem* e)
{
    if (e->prev)
        e->prev->next = e->next;
    else
        x->head = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        x->tail = e->prev;
    add_count(x, -1);
}

bool dispose_elem(t_linklist* x, t_llelem* e, bool keep_item, released_item* out)
{
    t_llelem* cached = e;
    x->stepcache.compare_exchange_strong(cached, nullptr, std::memory_order_relaxed);
    if (out)
        *out = released_item{keep_item ? nullptr : e->thing, x->flags, e->flags};
    e->thing = nullptr;
    if (removable_now(x, e)) {
        unlink_elem(x, e);
        forget_walk_current(x, e);
        free_elem(e);
        return true;
    }
    e->marked = 1;
    x->removal_pending = 1;
    return false;
}

void sweep(t_linklist* x)
{
    x->removal_pending = 0;
    for (t_llelem* e = x->head; e;) {
        t_llelem* next = e->next;
        if (e->marked) {
            unlink_elem(x, e);
            t_llelem* cached = e;
            x->stepcache.compare_exchange_strong(cached, nullptr, std::memory_order_relaxed);
            free_elem(e);
        }
        e = next;
    }
    if (x->detached) {
        for (t_llelem* e : *x->detached)
            free_elem(e);
        x->detached->clear();
    }
}

t_llelem* find_elem(t_linklist* x, void* p)
{
    if (!p)
        return nullptr;
    // The last step's element, or one beside it: a walk whose steps also look at each item's
    // neighbour (its place in a drawing order) still costs one pass.
    if (t_llelem* c = x->stepcache.load(std::memory_order_relaxed)) {
        if (c->thing == p)
            return c;
        if (c->prev && c->prev->thing == p)
            return c->prev;
        if (c->next && c->next->thing == p)
            return c->next;
    }
    for (t_llelem* e = x->head; e; e = e->next)
        if (e->thing == p)
            return e;
    return nullptr;
}

uint64_t new_shape()
{
    static std::atomic<uint64_t> s_shapes{0};
    return s_shapes.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace {

// The last positions this thread reached by index in its most recently used lists, the latest
// first: loops over indexes step from them, not from the head each time, also when the loop's
// body walks other lists by index (a subpatcher inside a patcher's walk).
struct position {
    const t_linklist* list;
    uint64_t shape;
    t_atom_long index;
    t_llelem* elem;
};
constexpr int kPositions = 4;
thread_local position t_positions[kPositions]{};

}  // namespace

t_llelem* elem_at(t_linklist* x, t_atom_long index)
{
    if (index < 0)
        return nullptr;
    const uint64_t shape = x->shape.load(std::memory_order_acquire);
    t_llelem* e = x->head;
    t_atom_long at = 0;
    position* const positions = t_positions;
    int slot = 0;
    while (slot < kPositions - 1 && positions[slot].list != x)
        ++slot;
    const position& p = positions[slot];
    if (p.list == x && p.shape == shape && p.elem) {
        const t_atom_long distance = index > p.index ? index - p.index : p.index - index;
        if (distance < index) {
            e = p.elem;
            at = p.index;
            for (; e && at > index; --at)
                e = e->prev;
        }
    }
    for (; e && at < index; ++at)
        e = e->next;
    if (e) {
        // This list's slot (or the oldest) makes room at the front.
        for (; slot > 0; --slot)
            positions[slot] = positions[slot - 1];
        positions[0] = {x, shape, index, e};
    }
    return e;
}

t_llelem* new_elem(void* o)
{
    auto e = static_cast<t_llelem*>(kiv::platform::small_block_alloc(sizeof(t_llelem)));
    if (!e) {
        cpost("sysmem_newptr: unable to allocate block of size %d!\n", static_cast<int>(sizeof(t_llelem)));
        return nullptr;
    }
    e->thing = o;
    e->next = nullptr;
    e->prev = nullptr;
    e->flags = 0;
    e->marked = 0;
    return e;
}

void free_elem(t_llelem* e)
{
    kiv::platform::small_block_free(e, sizeof(t_llelem));
}

}  // namespace kiv::data
