// Linked list: reading by index and item, neighbours, arrays and searches.
#include "data/linklist_internal.h"

using namespace kiv::data;

// Null means either no such index or an element without an item. The lock is dropped on return, so
// it does not protect the item afterwards.
void* linklist_getindex(t_linklist* x, t_atom_long index)
{
    if (!x)
        return nullptr;
    list_lock lk(x, lock_mode::read);
    t_llelem* e = elem_at(x, index);
    return e ? e->thing : nullptr;
}

// Counts from the head, so a duplicate gives its first position: A in A, B, A gives 0. A null p is
// refused because elements waiting for removal also hold null.
t_atom_long linklist_objptr2index(t_linklist* x, void* p)
{
    if (!x || !p)
        return -1;
    list_lock lk(x, lock_mode::read);
    t_atom_long i = 0;
    for (t_llelem* e = x->head; e; e = e->next, ++i)
        if (e->thing == p)
            return i;
    return -1;
}

t_llelem* linklist_objptr2nodeptr(t_linklist* x, void* p)
{
    if (!x)
        return nullptr;
    list_lock lk(x, lock_mode::read);
    return find_elem(x, p);
}

namespace {

enum class direction { forward, backward };

// The neighbour comes back through out, null at either end or when p is absent; the return value
// is always 0.
t_atom_long step(t_linklist* x, void* p, void** out, direction d)
{
    if (!out)
        return 0;
    *out = nullptr;
    if (!x)
        return 0;
    list_lock lk(x, lock_mode::read);
    t_llelem* e = find_elem(x, p);
    if (!e)
        return 0;
    t_llelem* n = d == direction::forward ? e->next : e->prev;
    *out = n ? n->thing : nullptr;
    // Makes a stepping loop cheap and right with duplicates: in A, B, A, C, the step from B caches
    // the second A, so the next step from A reaches C instead of B again. The store is atomic
    // because several readers may do it under the read lock.
    x->stepcache.store(n, std::memory_order_relaxed);
    return 0;
}

}  // namespace

t_atom_long linklist_next(t_linklist* x, void* p, void** next)
{
    return step(x, p, next, direction::forward);
}

t_atom_long linklist_prev(t_linklist* x, void* p, void** prev)
{
    return step(x, p, prev, direction::backward);
}

t_atom_long linklist_last(t_linklist* x, void** item)
{
    if (!item)
        return 0;
    *item = nullptr;
    if (!x)
        return 0;
    list_lock lk(x, lock_mode::read);
    if (x->tail)
        *item = x->tail->thing;
    // Primes the cache so that a backward loop with linklist_prev starts at the tail without a
    // search.
    x->stepcache.store(x->tail, std::memory_order_relaxed);
    return 0;
}

// Fills out[0..max) with put(out[n], element) from the head; -1 for an empty list.
template <typename T, typename Put>
static t_atom_long copy_elements(t_linklist* x, T* out, t_atom_long max, Put put)
{
    if (!x || !out)
        return -1;
    list_lock lk(x, lock_mode::read);
    if (!x->head)
        return -1;
    // Tested after emptiness: with max 0 an empty list gives -1 and a filled one 0.
    if (max <= 0)
        return 0;
    t_atom_long n = 0;
    for (t_llelem* e = x->head; e && n < max; e = e->next)
        put(out[n++], e->thing);
    // The number written, which may be less than the list holds: 5 elements with max 3 give 3.
    return n;
}

t_atom_long linklist_makearray(t_linklist* x, void** a, t_atom_long max)
{
    return copy_elements(x, a, max, [](void*& slot, void* thing) { slot = thing; });
}

t_atom_long linklist_makeatomarray(t_linklist* x, t_atom_long max, atom* a)
{
    return copy_elements(x, a, max, [](atom& slot, void* thing) {
        slot.a_type = atomtype_object;
        slot.a_w.w_obj = thing;
    });
}

// The test runs under the read lock, unlike in the walks. Elements without an item are skipped but
// counted: in null, A, B a match on B gives 2.
t_atom_long linklist_findfirst(t_linklist* x, void** o, t_llfun test, void* arg)
{
    if (o)
        *o = nullptr;
    if (!x || !o || !test)
        return -1;
    list_lock lk(x, lock_mode::read);
    t_atom_long i = 0;
    for (t_llelem* e = x->head; e; e = e->next, ++i) {
        if (e->thing && test(e->thing, arg)) {
            *o = e->thing;
            return i;
        }
    }
    return -1;
}

void linklist_findall(t_linklist* x, t_linklist** out, t_llfun test, void* arg)
{
    if (out)
        *out = nullptr;
    if (!x || !out || !test)
        return;
    list_lock lk(x, lock_mode::read);
    for (t_llelem* e = x->head; e; e = e->next) {
        if (e->thing && test(e->thing, arg)) {
            // The result list is made at the first match, so no match leaves *out null.
            if (!*out && !(*out = linklist_new()))
                return;
            linklist_append(*out, e->thing);
        }
    }
}

// Compares pointers, not contents; passed as the test of linklist_findfirst, it finds the item
// given as arg.
t_atom_long linklist_match(void* a, void* b)
{
    return a == b ? 1 : 0;
}

// Each neighbouring pair needs a non-zero cmp(earlier, later), so with a strict "less than" 1, 2,
// 2 is not sorted. Lists of none or one count as sorted.
t_atom_long linklist_issorted(t_linklist* x, t_cmpfn cmp)
{
    if (!x || !cmp)
        return 1;
    list_lock lk(x, lock_mode::read);
    t_llelem* prev = nullptr;
    for (t_llelem* e = x->head; e; e = e->next) {
        // prev is left alone, so the items on both sides of a marked element are compared with
        // each other.
        if (e->marked)
            continue;
        if (prev && !cmp(prev->thing, e->thing))
            return 0;
        prev = e;
    }
    return 1;
}
