// Event contexts: a 256-record pool shared by all threads (taken and given back by
// compare-and-swap), heap records beyond it, and one current-context pointer per thread.
#include <atomic>
#include <cstdint>

#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "objects/eventcontext_internal.h"

namespace {

constexpr long kPoolSize = 256;

t_eventcontext g_eventcontextpool[kPoolSize];
std::atomic<std::int32_t> s_eventcontextid{0};

thread_local t_eventcontext* t_current = nullptr;
// Beginnings that found no record: their endings must not pop a real context.
thread_local long t_unbacked = 0;

bool in_pool(const t_eventcontext* ec)
{
    return ec >= g_eventcontextpool && ec < g_eventcontextpool + kPoolSize;
}

// The field is a plain integer in the record, so access that threads share goes through this
// atomic view.
std::atomic_ref<t_int32> inuse_of(t_eventcontext& ec)
{
    return std::atomic_ref<t_int32>(ec.inuse);
}

// Claims the first free pool record by turning its inuse from 0 to 1. When all 256 are taken it
// falls back to a zeroed heap record, whose inuse stays 0, or null if memory is out.
t_eventcontext* take_record()
{
    for (t_eventcontext& ec : g_eventcontextpool) {
        t_int32 expected = 0;
        if (inuse_of(ec).compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            return &ec;
    }
    return reinterpret_cast<t_eventcontext*>(sysmem_newptrclear(sizeof(t_eventcontext)));
}

// The address alone decides: a pool record is marked free for any thread to take, anything else
// goes back to the heap.
void give_back(t_eventcontext* ec)
{
    if (in_pool(ec)) {
        t_int32 expected = 1;
        inuse_of(*ec).compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    } else {
        sysmem_freeptr(ec);
    }
}

}  // namespace

namespace kiv::objects {

// Must run while no context is open, since it marks records free without looking at any thread's
// stack. The id counter keeps its value.
void eventcontext_startup()
{
    for (t_eventcontext& ec : g_eventcontextpool) {
        ec.kind = ec.variant = ec.value = ec.id = 0;
        ec.data = nullptr;
        ec.previous = nullptr;
        inuse_of(ec).store(0, std::memory_order_release);
    }
}

// Looks at the current context only, whereas eventcontext_clear_object walks the whole stack. Both
// see just the calling thread's contexts.
void eventcontext_replace_object(void* from, void* to)
{
    if (t_current && t_current->data == from)
        t_current->data = to;
}

void eventcontext_clear_object(void* x)
{
    if (!x)
        return;
    for (t_eventcontext* ec = t_current; ec; ec = ec->previous) {
        if (ec->data == x)
            ec->data = nullptr;
    }
}

long eventcontext_pool_inuse()
{
    long n = 0;
    for (t_eventcontext& ec : g_eventcontextpool)
        n += inuse_of(ec).load(std::memory_order_acquire) ? 1 : 0;
    return n;
}

}  // namespace kiv::objects

extern "C" {

KIV_EXPORT t_eventcontext* eventcontext_begin(t_atom_long kind, t_atom_long variant, t_atom_long value,
                                              void* data)
{
    t_eventcontext* ec = take_record();
    if (!ec) {
        // Neither pool nor heap: keep the stack as it is and let the ending balance it.
        cpost("eventcontext_begin: out of memory, context %lld not opened\n", static_cast<long long>(kind));
        ++t_unbacked;
        return nullptr;
    }
    ec->kind = kind;
    ec->variant = variant;
    ec->value = value;
    ec->data = data;
    const auto previous_id = static_cast<std::uint32_t>(s_eventcontextid.fetch_add(1, std::memory_order_acq_rel));
    // The sum is made unsigned so that it wraps without overflow: the first context gets id 1, and
    // 2147483647 is followed by -2147483648.
    ec->id = static_cast<t_atom_long>(static_cast<std::int32_t>(previous_id + 1u));
    ec->previous = t_current;
    t_current = ec;
    return ec;
}

KIV_EXPORT void eventcontext_end(void)
{
    // Settles failed beginnings first. If A opened and B inside it found no record, the first
    // ending only lowers the count and the second pops A.
    if (t_unbacked > 0) {
        --t_unbacked;
        return;
    }
    t_eventcontext* ec = t_current;
    if (!ec)
        return;
    // Read before the record is given back, because another thread may then take it and overwrite
    // previous.
    t_current = ec->previous;
    give_back(ec);
}

KIV_EXPORT t_eventcontext* eventcontext_get(void)
{
    return t_current;
}

// Swaps the thread's current pointer without freeing or relinking anything. The caller keeps the
// returned pointer to put the old stack back.
KIV_EXPORT t_eventcontext* eventcontext_set(t_eventcontext* ec)
{
    t_eventcontext* previous = t_current;
    t_current = ec;
    return previous;
}

// Searches the enclosing contexts too, so a kind opened further out still counts.
t_atom_long eventcontext_insideclass(t_atom_long kind)
{
    for (t_eventcontext* ec = t_current; ec; ec = ec->previous) {
        if (ec->kind == kind)
            return 1;
    }
    return 0;
}

// Gives 0 when the thread has no open context.
KIV_EXPORT t_atom_long evnum_get(void)
{
    return t_current ? t_current->id : 0;
}

KIV_EXPORT void evnum_incr(void) {}

}  // extern "C"
