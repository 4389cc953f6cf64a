// Single-producer, single-consumer ring. Each side owns one counter and advances it by 2
// per element with two full-barrier increments around the copy, so the counter is odd
// while that side copies. The number held is (write - read) / 2, taken modulo 2^32.
#include <atomic>
#include <cstdint>
#include <cstring>

#include "kiv/lockfreequeue.h"
#include "kiv/sysmem.h"

// Allocated as zeroed raw memory with no constructor run, so both counters start at 0, which reads
// as empty.
struct _lockfreequeue {
    std::uint32_t write_count;
    std::uint32_t read_count;
    t_atom_ulong capacity;
    t_atom_ulong twice_capacity;
    t_atom_ulong elemsize;
    char* buffer;
};

namespace {

// The counters move in steps of 2 over 2^32: 2 x capacity must stay below 2^32.
constexpr t_atom_ulong kMaxCapacity = t_atom_ulong(1) << 30;
constexpr t_atom_ulong kMaxElemSize = t_atom_ulong(1) << 30;

// Smallest power of two not below n: 5 gives 8 and 8 stays 8. The limits are checked before the
// call, so the shift cannot overflow.
t_atom_ulong round_up_pow2(t_atom_ulong n)
{
    t_atom_ulong p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

std::atomic_ref<std::uint32_t> counter(std::uint32_t& c)
{
    return std::atomic_ref<std::uint32_t>(c);
}

}  // namespace

extern "C" {

// Both sizes are rounded up: capacity 5 with elemsize 12 gives 8 slots of 16 bytes, and push and
// pop then copy 16 bytes, so src and dst must span the rounded size.
KIV_EXPORT t_lockfreequeue* lockfreequeue_new(t_atom_long capacity, t_atom_long elemsize)
{
    if (capacity < 2)
        capacity = 32;
    if (elemsize <= 0)
        elemsize = 8;
    if (t_atom_ulong(capacity) > kMaxCapacity || t_atom_ulong(elemsize) > kMaxElemSize)
        return nullptr;
    const t_atom_ulong cap = round_up_pow2(t_atom_ulong(capacity));
    const t_atom_ulong size = round_up_pow2(t_atom_ulong(elemsize));
    auto q = reinterpret_cast<t_lockfreequeue*>(sysmem_newptrclear(sizeof(t_lockfreequeue)));
    if (!q)
        return nullptr;
    q->capacity = cap;
    q->twice_capacity = cap * 2;
    q->elemsize = size;
    q->buffer = sysmem_newptrclear(cap * size * 2);
    if (!q->buffer) {
        sysmem_freeptr(q);
        return nullptr;
    }
    return q;
}

KIV_EXPORT long lockfreequeue_push(t_lockfreequeue* q, const void* src)
{
    const std::uint32_t w = counter(q->write_count).load(std::memory_order_acquire);
    const std::uint32_t r = counter(q->read_count).load(std::memory_order_acquire);
    // Unsigned subtraction survives the wrap: w = 2 and r = 0xFFFFFFFE give 4, which is two
    // elements.
    const std::uint32_t held = w - r;
    if (held == q->twice_capacity)
        return LOCKFREEQUEUE_FULL_OR_EMPTY;
    // The consumer is still copying out of the slot this push needs: with capacity 4, w = 8 and r
    // = 1 give 7, and both sides are on slot 0.
    if (held == q->twice_capacity - 1)
        return LOCKFREEQUEUE_BUSY;
    counter(q->write_count).fetch_add(1, std::memory_order_seq_cst);
    // The mask wraps the index because capacity is a power of two: w = 10 with capacity 4 is
    // element 5, slot 1.
    const t_atom_ulong slot = (w / 2) & (q->capacity - 1);
    std::memcpy(q->buffer + slot * q->elemsize, src, q->elemsize);
    // Publishes the element: a consumer that loads this even value also sees the copied bytes.
    counter(q->write_count).fetch_add(1, std::memory_order_seq_cst);
    return LOCKFREEQUEUE_OK;
}

KIV_EXPORT long lockfreequeue_pop(t_lockfreequeue* q, void* dst)
{
    const std::uint32_t r = counter(q->read_count).load(std::memory_order_acquire);
    const std::uint32_t w = counter(q->write_count).load(std::memory_order_acquire);
    const std::uint32_t held = w - r;
    if (held == 0)
        return LOCKFREEQUEUE_FULL_OR_EMPTY;
    // The next element is begun but not complete, as with w = 5 and r = 4.
    if (held == 1)
        return LOCKFREEQUEUE_BUSY;
    counter(q->read_count).fetch_add(1, std::memory_order_seq_cst);
    const t_atom_ulong slot = (r / 2) & (q->capacity - 1);
    std::memcpy(dst, q->buffer + slot * q->elemsize, q->elemsize);
    // Hands the slot back, so it must follow the copy; earlier, a push could overwrite bytes still
    // being read.
    counter(q->read_count).fetch_add(1, std::memory_order_seq_cst);
    return LOCKFREEQUEUE_OK;
}

// A push or pop in mid-copy counts as not empty, even where a pop would answer busy.
KIV_EXPORT long lockfreequeue_isempty(t_lockfreequeue* q)
{
    return counter(q->write_count).load(std::memory_order_acquire) ==
                   counter(q->read_count).load(std::memory_order_acquire)
               ? 1
               : 0;
}

// Takes no part in the counter protocol, so both sides must have stopped using the queue first.
KIV_EXPORT void lockfreequeue_free(t_lockfreequeue* q)
{
    if (!q)
        return;
    sysmem_freeptr(q->buffer);
    sysmem_freeptr(q);
}

}  // extern "C"
