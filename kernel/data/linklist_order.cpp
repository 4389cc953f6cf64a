// Linked list: reversing, rotating, swapping, shuffling and sorting (relinking, no allocation).
#include <utility>

#include "data/linklist_internal.h"

using namespace kiv::data;

void linklist_reverse(t_linklist* x)
{
    if (!x)
        return;
    list_lock lk(x, lock_mode::write);
    for (t_llelem* e = x->head; e; e = e->prev)  // prev is the old next after the swap
        std::swap(e->next, e->prev);
    std::swap(x->head, x->tail);
}

void linklist_rotate(t_linklist* x, t_atom_long n)
{
    if (!x)
        return;
    list_lock lk(x, lock_mode::write);
    t_atom_long count = x->count.load(std::memory_order_relaxed);
    if (count < 2 || !x->head)
        return;
    // Moving the tail to the front count times restores the order.
    t_atom_long moves = n % count;
    if (moves == 0)
        return;
    if (moves < 0)
        moves += count;  // moving the head to the end k times = moving the tail to the front count-k times
    for (; moves > 0; --moves) {
        t_llelem* e = x->tail;
        x->tail = e->prev;
        x->tail->next = nullptr;
        e->prev = nullptr;
        e->next = x->head;
        x->head->prev = e;
        x->head = e;
    }
}

void linklist_swap(t_linklist* x, t_atom_long a, t_atom_long b)
{
    if (!x)
        return;
    list_lock lk(x, lock_mode::write);
    t_llelem* ea = elem_at(x, a);
    t_llelem* eb = elem_at(x, b);
    if (!ea || !eb || ea == eb)
        return;
    // The element flags and the removal mark describe the item: they travel with it.
    std::swap(ea->thing, eb->thing);
    std::swap(ea->flags, eb->flags);
    std::swap(ea->marked, eb->marked);
}

void linklist_shuffle(t_linklist* x)
{
    if (!x)
        return;
    t_atom_long n = linklist_getsize(x);
    if (n <= 0)
        return;
    for (t_atom_long i = 0; i < n; ++i)
        linklist_swap(x, i, rerand() % n);
}

namespace {

// Takes up to k elements from the chain; returns the first element after them.
t_llelem* split_run(t_llelem* run, t_atom_long k)
{
    for (; run && k > 0; --k)
        run = run->next;
    return run;
}

// True when the left element goes first. Elements waiting for removal hold no item: they are
// taken first and never handed to the comparison.
bool left_first(t_llelem* l, t_llelem* r, t_cmpfn cmp)
{
    if (l->marked)
        return true;
    if (r->marked)
        return false;
    return cmp(l->thing, r->thing) != 0;
}

}  // namespace

void linklist_sort(t_linklist* x, t_cmpfn cmp)
{
    if (!x || !cmp)
        return;
    list_lock lk(x, lock_mode::write);
    if (!x->head)
        return;
    for (t_atom_long k = 1;; k *= 2) {
        t_llelem* chain = x->head;
        x->head = nullptr;
        x->tail = nullptr;
        t_atom_long merges = 0;
        auto take = [x](t_llelem* e) {
            e->prev = x->tail;
            if (x->tail)
                x->tail->next = e;
            else
                x->head = e;
            x->tail = e;
        };
        while (chain) {
            ++merges;
            t_llelem* left = chain;
            t_llelem* right = split_run(left, k);
            t_llelem* rest = split_run(right, k);
            t_atom_long nleft = right ? k : 0;
            if (!right) {
                // The left run is the remainder of the chain.
                for (t_llelem* e = left; e; e = e->next)
                    ++nleft;
            }
            t_atom_long nright = 0;
            for (t_llelem* e = right; e != rest; e = e->next)
                ++nright;
            while (nleft > 0 || nright > 0) {
                bool from_left = nright == 0 || (nleft > 0 && left_first(left, right, cmp));
                t_llelem* e = from_left ? left : right;
                if (from_left) {
                    left = left->next;
                    --nleft;
                } else {
                    right = right->next;
                    --nright;
                }
                take(e);
            }
            chain = rest;
        }
        x->tail->next = nullptr;
        if (merges <= 1)
            break;
    }
}
