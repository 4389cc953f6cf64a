// Linked list: adding, moving and removing elements.
#include <vector>

#include "data/linklist_internal.h"
#include "kiv/sysmem.h"

using namespace kiv::data;

namespace {

// Items taken out by a clear, released once the lock is dropped; the first few need no allocation.
class item_batch {
public:
    // Keeps insertion order: with 10 items, the first 8 go to the inline array and the other 2 to
    // the vector, so a small clear makes no heap allocation while the list is locked.
    void push(const released_item& r)
    {
        if (n_ < kInline)
            inline_[n_++] = r;
        else
            more_.push_back(r);
    }
    // Call it once per batch: the counters stay as they are, so a second call would release the
    // same items again.
    void release_all()
    {
        for (size_t i = 0; i < n_; ++i)
            release_item(inline_[i]);
        for (const released_item& r : more_)
            release_item(r);
    }

private:
    static constexpr size_t kInline = 8;
    released_item inline_[kInline];
    size_t n_ = 0;
    std::vector<released_item> more_;
};

// Needs the write lock, or a list no other thread can reach. On an empty list the tail is null, so
// e becomes both head and tail.
void link_tail(t_linklist* x, t_llelem* e)
{
    e->next = nullptr;
    e->prev = x->tail;
    if (x->tail)
        x->tail->next = e;
    else
        x->head = e;
    x->tail = e;
    add_count(x, 1);
}

void link_before(t_linklist* x, t_llelem* e, t_llelem* at)
{
    e->next = at;
    // at->prev is read here and in the test below, so it may be overwritten only after both.
    e->prev = at->prev;
    if (at->prev)
        at->prev->next = e;
    else
        x->head = e;
    at->prev = e;
    add_count(x, 1);
}

// Leans on the two functions above so that head, tail and count are each updated in one place; at
// being the last element is the case that must move the tail.
void link_after(t_linklist* x, t_llelem* e, t_llelem* at)
{
    if (at->next)
        link_before(x, e, at->next);
    else
        link_tail(x, e);
}

// Removes the element at index; the index, or -1 when absent or deferred.
t_atom_long remove_index(t_linklist* x, t_atom_long index, bool keep_item)
{
    if (!x)
        return -1;
    // Zeroed, so a removal that hands back no item leaves a null item for release_item.
    released_item rel{};
    t_atom_long result = -1;
    {
        list_lock lk(x, lock_mode::write);
        t_llelem* e = elem_at(x, index);
        if (!e)
            return -1;
        if (dispose_elem(x, e, keep_item, &rel))
            result = index;
    }
    // Runs after the inner scope has dropped the lock, so the item's own freeing code is not run
    // under it.
    release_item(rel);
    return result;
}

// Finds and removes the first element holding o under one write lock; 0 when found.
t_atom_long remove_object(t_linklist* x, void* o, bool keep_item)
{
    if (!x || !o)
        return -1;
    released_item rel{};
    {
        list_lock lk(x, lock_mode::write);
        // Searches from the head rather than with find_elem, whose step cache could yield a later
        // duplicate of o.
        t_llelem* e = x->head;
        while (e && e->thing != o)
            e = e->next;
        if (!e)
            return -1;
        dispose_elem(x, e, keep_item, &rel);
    }
    release_item(rel);
    return 0;
}

enum class side { before, after };

t_llelem* insert_at_objptr(t_linklist* x, void* o, void* objptr, side where)
{
    if (!x || !objptr)
        return nullptr;
    // Allocated before locking to keep the locked section short; the price is giving the element
    // back when objptr is not in the list.
    t_llelem* e = new_elem(o);
    if (!e)
        return nullptr;
    list_lock lk(x, lock_mode::write);
    t_llelem* at = find_elem(x, objptr);
    if (!at) {
        lk.unlock();
        free_elem(e);
        return nullptr;
    }
    if (where == side::before)
        link_before(x, e, at);
    else
        link_after(x, e, at);
    return e;
}

// Relinks the existing element, so its address and flags survive the move. Both elements are
// looked up before anything changes: if either is missing, the list stays as it was.
t_llelem* move_to_objptr(t_linklist* x, void* o, void* objptr, side where)
{
    if (!x)
        return nullptr;
    list_lock lk(x, lock_mode::write);
    t_llelem* e = find_elem(x, o);
    t_llelem* at = find_elem(x, objptr);
    if (!e || !at)
        return nullptr;
    // Linking an element next to itself would make it its own neighbour.
    if (e == at)
        return e;
    // Unlinking first matters: the link functions overwrite next and prev, which are needed to
    // close the gap. They also add one to the count again.
    unlink_elem(x, e);
    if (where == side::before)
        link_before(x, e, at);
    else
        link_after(x, e, at);
    return e;
}

}  // namespace

namespace kiv::data {

bool append_unpublished(t_linklist* x, void* o)
{
    t_llelem* e = new_elem(o);
    if (!e)
        return false;
    link_tail(x, e);
    return true;
}

}  // namespace kiv::data

// Returns the new count, not the index: appending to a list of 2 gives 3, and the element sits at
// index 2.
t_atom_long linklist_append(t_linklist* x, void* o)
{
    if (!x)
        return -1;
    t_llelem* e = new_elem(o);
    if (!e)
        return -1;
    list_lock lk(x, lock_mode::write);
    link_tail(x, e);
    return x->count.load(std::memory_order_relaxed);
}

// Search and link share one write lock, so on a list that locks, two threads appending the same
// item cannot both add it.
void linklist_append_unique(t_linklist* x, void* o)
{
    if (!x)
        return;
    t_llelem* e = new_elem(o);
    if (!e)
        return;
    {
        list_lock lk(x, lock_mode::write);
        t_llelem* c = x->stepcache.load(std::memory_order_relaxed);
        bool present = (c && c->thing == o) || (o && find_elem(x, o));
        if (!present) {
            link_tail(x, e);
            return;
        }
    }
    // Reached only for a duplicate; the unused element is freed after the lock is dropped.
    free_elem(e);
}

// A negative index means the front, one past the end means append. Returns the index really used:
// index 10 in a list of 3 appends and gives 3.
t_atom_long linklist_insertindex(t_linklist* x, void* o, t_atom_long index)
{
    if (!x)
        return -1;
    t_llelem* e = new_elem(o);
    if (!e)
        return -1;
    list_lock lk(x, lock_mode::write);
    if (index < 0)
        index = 0;
    t_llelem* at = elem_at(x, index);
    if (!at) {
        // Read before link_tail adds one, so the old count is the new element's index.
        t_atom_long end = x->count.load(std::memory_order_relaxed);
        link_tail(x, e);
        return end;
    }
    link_before(x, e, at);
    return index;
}

// Inserts before the first item for which cmp(o, item) is non-zero. With "less than" and 1, 3, 5,
// inserting 4 fails against 1 and 3, succeeds against 5 and returns 2; an equal item would stay in
// front of the new one. cmp runs with the write lock held.
t_atom_long linklist_insert_sorted(t_linklist* x, void* o, t_cmpfn cmp)
{
    if (!x || !cmp)
        return -1;
    t_llelem* e = new_elem(o);
    if (!e)
        return -1;
    list_lock lk(x, lock_mode::write);
    t_atom_long pos = 0;
    for (t_llelem* at = x->head; at; at = at->next, ++pos) {
        // Marked elements hold no item to compare, but they still count in the returned position.
        if (!at->marked && cmp(o, at->thing)) {
            link_before(x, e, at);
            return pos;
        }
    }
    link_tail(x, e);
    return pos;
}

t_llelem* linklist_insertafterobjptr(t_linklist* x, void* o, void* objptr)
{
    return insert_at_objptr(x, o, objptr, side::after);
}

t_llelem* linklist_insertbeforeobjptr(t_linklist* x, void* o, void* objptr)
{
    return insert_at_objptr(x, o, objptr, side::before);
}

t_llelem* linklist_moveafterobjptr(t_linklist* x, void* o, void* objptr)
{
    return move_to_objptr(x, o, objptr, side::after);
}

t_llelem* linklist_movebeforeobjptr(t_linklist* x, void* o, void* objptr)
{
    return move_to_objptr(x, o, objptr, side::before);
}

t_atom_long linklist_chuckindex(t_linklist* x, t_atom_long index)
{
    return remove_index(x, index, true);
}

t_atom_long linklist_deleteindex(t_linklist* x, t_atom_long index)
{
    return remove_index(x, index, false);
}

t_atom_long linklist_chuckobject(t_linklist* x, void* o)
{
    return remove_object(x, o, true);
}

t_atom_long linklist_deleteobject(t_linklist* x, void* o)
{
    return remove_object(x, o, false);
}

// Only unlinks: neither the element nor its item is freed here, and elem must be linked in x.
// Returns the count that remains.
t_atom_long linklist_removenode(t_linklist* x, t_llelem* elem)
{
    if (!x || !elem)
        return -1;
    list_lock lk(x, lock_mode::write);
    if (x->count.load(std::memory_order_relaxed) == 0)
        return -1;
    unlink_elem(x, elem);
    return x->count.load(std::memory_order_relaxed);
}

t_atom_long linklist_chuckptr(t_linklist* x, t_llelem* elem)
{
    if (!x || !elem)
        return -1;
    list_lock lk(x, lock_mode::write);
    if (x->count.load(std::memory_order_relaxed) == 0)
        return -1;
    // Worked out before the removal: a list of 5 gives 4. A removal deferred for a walk gives -1
    // instead, although the item has been taken out.
    t_atom_long after = x->count.load(std::memory_order_relaxed) - 1;
    return dispose_elem(x, elem, true, nullptr) ? after : -1;
}

void linklist_clear(t_linklist* x)
{
    if (!x)
        return;
    // Declared outside the locked scope so that it outlives the lock.
    item_batch items;
    {
        list_lock lk(x, lock_mode::write);
        t_llelem* e = x->head;
        x->head = nullptr;
        x->tail = nullptr;
        // Subtracting the count, rather than storing 0, lets a slot list's table total shrink by
        // the same amount.
        add_count(x, -x->count.load(std::memory_order_relaxed));
        x->stepcache.store(nullptr, std::memory_order_relaxed);
        const t_atom_long listflags = x->flags;
        // An item is released only if neither the list nor its element carries the reference or
        // data flag.
        auto owned = [listflags](const t_llelem* el) {
            return el->thing && !((listflags | el->flags) & (LINKLIST_FLAG_REFERENCE | LINKLIST_FLAG_DATA));
        };
        if (x->depth.load(std::memory_order_acquire) == 0) {
            // No walk can reach an element: free them all at once.
            while (e) {
                t_llelem* next = e->next;
                if (owned(e))
                    items.push(released_item{e->thing, listflags, e->flags});
                free_elem(e);
                e = next;
            }
        }
        // After the branch above e is null, so this loop runs only while walks are in progress.
        while (e) {
            t_llelem* next = e->next;
            if (owned(e))
                items.push(released_item{e->thing, listflags, e->flags});
            e->thing = nullptr;
            if (removable_now(x, e)) {
                forget_walk_current(x, e);
                free_elem(e);
            } else {
                // A walk may still step onto it: keep it (and its next) until the sweep.
                e->marked = 1;
                x->removal_pending = 1;
                // The head no longer leads to these elements, so the sweep can find them only
                // through this vector, made when first needed.
                if (!x->detached)
                    x->detached = new std::vector<t_llelem*>();
                x->detached->push_back(e);
            }
            e = next;
        }
    }
    items.release_all();
}

// Bit 0x1 of flags keeps the removed items; otherwise they are released by the ownership flags.
// The test runs with the list unlocked, so it may itself change the list.
void linklist_prune(t_linklist* x, t_llfun test, void* arg, t_atom_long flags)
{
    if (!x || !test)
        return;
    list_lock lk(x, lock_mode::write);
    walk_scope walk(x);
    for (t_llelem* e = x->head; e;) {
        walk.visit(e);
        // Fetched before the test, so an element the test links directly after e is not visited.
        t_llelem* next = e->next;
        if (void* item = e->thing) {
            lk.unlock();
            t_atom_long remove = test(item, arg);
            lk.relock();
            // The test may have removed the element itself.
            if (remove && walk.current() == e && !e->marked && e->thing == item) {
                released_item rel{};
                dispose_elem(x, e, flags & 0x1, &rel);
                // Null when the item is kept. Otherwise the lock is dropped again, as releasing
                // may run the item's own code.
                if (rel.item) {
                    lk.unlock();
                    release_item(rel);
                    lk.relock();
                }
            }
        }
        e = next;
    }
    // finish may sweep marked elements, which requires the write lock, so this function's own hold
    // ends first.
    lk.unlock();
    walk.finish();
}

// Swaps the pointer in place, keeping position and element flags. The old item is not released,
// and the result is 0 whether or not p was found.
t_atom_long linklist_substitute(t_linklist* x, void* p, void* newp)
{
    if (!x)
        return 0;
    list_lock lk(x, lock_mode::write);
    if (t_llelem* e = find_elem(x, p))
        e->thing = newp;
    return 0;
}
