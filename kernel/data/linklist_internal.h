// Layout and shared helpers of the linked list, for its own sources and the hash table.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kiv/class.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/systhread.h"

struct _linklist {
    object ob;
    // Linked elements, including those waiting for deferred removal.
    std::atomic<t_atom_long> count;
    t_llelem* head;
    t_llelem* tail;
    // Non-zero: a mutex list takes no lock.
    std::atomic<t_atom_long> readonly;
    // t_systhread_rwlock of lock type 1, made on the first locked use (compare-and-swap); null
    // until then, and for lists of other lock types.
    std::atomic<void*> lock;
    // Element last reached by next / prev / last; a hint only.
    std::atomic<t_llelem*> stepcache;
    t_atom_long flags;
    // Walks in progress, in any thread.
    std::atomic<int32_t> depth;
    // The lock of lock type 0: 0 free, 1 held, 2 held with threads waiting for it.
    std::atomic<uint32_t> mutex_word;
    // Set when an element was marked for deferred removal.
    std::int32_t removal_pending;
    // LINKLIST_LOCK_MUTEX, LINKLIST_LOCK_RWLOCK, or LINKLIST_LOCK_NONE for any other asked type.
    std::int32_t locktype;
    // Marked elements already detached by a clear during a walk; freed by the sweep.
    std::vector<t_llelem*>* detached;
    // Taken anew (unique in the process) when a write-locked use begins and ends: a position
    // remembered under one shape is valid while the shape stays.
    std::atomic<uint64_t> shape;
    // A slot list's share of its table's entry count: every change of count is added there too
    // (null for other lists).
    std::atomic<t_atom_long>* total;
};
// Hash tables make one slot list per used slot: it stays in the 128-byte block class.
static_assert(sizeof(_linklist) <= 128);

namespace kiv::data {

kivclass* linklist_class();

// Changes the list's element count, and its table's total for a slot list.
inline void add_count(t_linklist* x, t_atom_long delta)
{
    x->count.fetch_add(delta, std::memory_order_relaxed);
    if (x->total)
        x->total->fetch_add(delta, std::memory_order_relaxed);
}

// A shape no list had before.
uint64_t new_shape();

// The read-write lock of lock type 1, made on first use; null for other lock types or when it
// cannot be made.
void* lock_of(t_linklist* x);
// Frees the list's lock when it was made.
void free_lock(t_linklist* x);

// A slot list of a hash table: a list that is not an object (no class, no registration),
// freed only by free_slot_list.
t_linklist* new_slot_list(t_atom_long readonly);
void free_slot_list(t_linklist* x);
// Appends o to a list no other thread can reach yet (no lock taken); false when no element
// could be made.
bool append_unpublished(t_linklist* x, void* o);

enum class lock_mode { read, write };

// Takes the list's lock in the given mode (or none, as the lock type and readonly switch say)
// and releases exactly what it took.
class list_lock {
public:
    list_lock(t_linklist* x, lock_mode mode) : list_(x), mode_(mode) { relock(); }
    ~list_lock() { unlock(); }
    list_lock(const list_lock&) = delete;
    list_lock& operator=(const list_lock&) = delete;
    void unlock()
    {
        // Positions taken during the change are stale too.
        if (mode_ == lock_mode::write)
            list_->shape.store(new_shape(), std::memory_order_release);
        if (held_ != none)
            release();
    }
    void relock()
    {
        if (mode_ == lock_mode::write)
            list_->shape.store(new_shape(), std::memory_order_release);
        // A read-only mutex list (the common case of documents) takes nothing.
        if (held_ == none && !(list_->locktype == LINKLIST_LOCK_MUTEX &&
                               list_->readonly.load(std::memory_order_relaxed)))
            acquire();
    }

private:
    void acquire();
    void release();

    t_linklist* list_;
    lock_mode mode_;
    enum { none, mutex, rwlock } held_ = none;
};

// One walk of a list by the calling thread; walks of one thread form a stack.
struct walk_record {
    t_linklist* list;
    t_llelem* current;
    walk_record* outer;
};

// Registers a walk for its lifetime and counts it in the list's depth.
class walk_scope {
public:
    explicit walk_scope(t_linklist* x);
    ~walk_scope();
    walk_scope(const walk_scope&) = delete;
    walk_scope& operator=(const walk_scope&) = delete;
    void visit(t_llelem* e) { record_.current = e; }
    // The visited element; null once a removal has freed it.
    t_llelem* current() const;
    // Ends the walk: leaves the depth and sweeps marked elements when it was the last one.
    void finish();

private:
    walk_record record_;
    bool finished_ = false;
};

// An item taken out of the list, to be released (per flags) once the lock is dropped.
struct released_item {
    void* item;
    t_atom_long listflags;
    t_atom_long elemflags;
};

// Releases an item as the ownership flags say: nothing (0x1, 0x2), sysmem_freeptr (0x4), freeobject.
void release_item(const released_item& r);

// With the write lock held: can e be unlinked and freed now, or must it wait for the walks?
bool removable_now(t_linklist* x, t_llelem* e);

// With the write lock held: a walk of this thread no longer holds e (freed at once).
void forget_walk_current(t_linklist* x, t_llelem* e);

// With the write lock held: unlinks e (its own next and prev stay for walks that reach it).
void unlink_elem(t_linklist* x, t_llelem* e);

// With the write lock held: takes e's item out (returned for release; kept when keep_item),
// then frees e, or marks it for the sweep when a walk may still reach it.
// Returns true when e was unlinked and freed.
bool dispose_elem(t_linklist* x, t_llelem* e, bool keep_item, released_item* out);

// With the write lock held: unlinks and frees every marked element, and the detached ones.
void sweep(t_linklist* x);

// With the lock held: the element holding p (step cache first, else from the head), or null.
t_llelem* find_elem(t_linklist* x, void* p);
// With the lock held: the element at index, or null.
t_llelem* elem_at(t_linklist* x, t_atom_long index);

// A new element holding o (a small block without the pointer header), or null (posted).
t_llelem* new_elem(void* o);
// Gives back an element of new_elem.
void free_elem(t_llelem* e);

}  // namespace kiv::data
