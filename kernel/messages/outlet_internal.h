// Kernel-internal parts of outlets: the outlet and connection records, the per-thread send
// record with its stack guard, and what the senders share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kiv/class.h"
#include "kiv/outlet.h"
#include "kiv/systhread.h"
#include "classes/class_internal.h"

// Outlet flag bits.
enum : t_uint8 {
    OUTLET_FLAG_DISABLED = 0x10,
    OUTLET_FLAG_TRUNCATED = 0x20
};

// Connection flag bits. REMOVED is kernel-private: the record was taken out of its list
// during a send on this thread and waits to be freed when the outermost send returns.
// DEFERRED_FREE (with REMOVED) marks a record that carries, as its receiver, an object whose
// free waits for the same moment.
enum : t_atom_ulong {
    DLL_FLAG_MONITOR = 0x1,
    DLL_FLAG_BREAKPOINT = 0x2,
    DLL_FLAG_DEFERRED_FREE = 0x4000000000000000ULL,
    DLL_FLAG_REMOVED = 0x8000000000000000ULL
};

// One connection of an outlet (class "dll", full header; its obex sits in the inlet word).
struct t_dll {
    object ob;
    t_dll* next;
    t_dll* previous;
    void* receiver;  // an object, or an inlet of it
    method fn;       // typed outlets: the receiver's method for the type (nullfn when none)
    t_atom_ulong flags;
    t_dll* pending_next;  // chain of removed records waiting for the send to end
    t_atom_ulong typed_memo;  // the entry the last typed message reached (typed_entry_memo)
};

// A record of an inlet's table of incoming connections (also class "dll").
struct t_inlet_link {
    object ob;
    t_inlet_link* next;
    t_inlet_link* previous;
    t_dll* connection;
    t_outlet* outlet;
};

// The last message an outlet sent, kept for a cord that shows a probe (outlet_cache.cpp).
struct t_outlet_cache {
    symbol* selector;
    atom one;      // the atom when count is 1
    t_atom_long count;
    atom* atoms;   // the atoms when count is more than 1
    object* listener;
    t_atom_long serial;
};

// An outlet (class "outlet", tiny header).
struct t_outlet {
    object_tiny ob;
    t_dll* connections;
    object* owner;
    symbol* type;
    void* chain;  // the inlet whose target is this outlet, or null
    t_outlet* next;
    // Made when the outlet first caches a message or gets a listener; null until then. Read and
    // written under the cache's lock only.
    t_outlet_cache* cache;
    t_uint8 flags;
};

namespace kiv::objects {

// Per-thread state of sends: nesting depth and the lowest frame address a send may start at.
struct outlet_thread_record {
    t_atom_long depth;
    std::uintptr_t stack_limit;  // UINTPTR_MAX until the first send on the thread
    object* overflow_owner;
    t_atom_long overflow;
    t_dll* pending;  // connections removed during a send, freed when depth returns to 0
    // stack_limit, or UINTPTR_MAX while a proxy delivers on the thread: one test tells a
    // quiet send that the stack is deep enough and no proxy bracket is needed.
    std::uintptr_t quiet_limit;
};

extern constinit thread_local outlet_thread_record t_outlet_thread __attribute__((tls_model("initial-exec")));

// Threads unwinding a stack overflow plus patchers whose outlets are disabled.
extern std::atomic<std::int32_t> s_outlet_insideoverflow;

// Bytes kept free at the low end of every thread's stack.
inline constexpr std::uintptr_t kOutletStackReserve = 65536;

// The lowest address of the calling thread's stack plus the reserve (the real bounds; the
// frame-based estimate only when the thread cannot report them).
std::uintptr_t outlet_stack_limit_compute(std::uintptr_t frame);

// The critical region that guards the connections of the owner's scheduler.
t_critical outlet_connection_lock(object* owner);

// Reorders the outlet's connections under the lock. order gets the receivers in their present
// order and placed = 0..n-1, and rewrites placed to the new order by those indices; a placed
// that is not a permutation leaves the list as it was. order must not change any outlet's
// connections (the list is being relinked under the lock).
void outlet_order_connections(void* outlet,
                              void (*order)(void* const* receivers, std::size_t n, std::size_t* placed,
                                            void* arg),
                              void* arg);

// Frees the outlet's cache record (the outlet is being freed).
void outlet_cache_free(t_outlet* x);

// The "outlet" and "dll" classes, made on first use.
kivclass* outlet_class();
kivclass* dll_class();
// Whether p is a live outlet / inlet (class test after the magic test).
bool is_outlet(const void* p);
bool is_inlet(const void* p);

// Frees removed connection records now, or defers it while a send runs on this thread.
void dll_release(t_dll* record);
// Frees the records deferred on this thread (depth is back at 0), then the objects whose
// free was deferred, in the order they were freed.
void dll_release_pending(outlet_thread_record& tr);
// Queues the free of x until depth returns to 0 on this thread; false when no record can be
// made.
bool dll_defer_free(outlet_thread_record& tr, void* x);

// Whether the outlet cache is to record sends (target flags and the preference).
bool outlet_cache_wanted();

// The owner's top-level patcher has its outlets disabled.
bool outlet_owner_disabled(object* owner);

// Switches the warning "casting %s object to %s" of outlet_object (the application's
// "postobjectcasts" message).
void outlet_postobjectcasts_set(long on);

// The count of s_outlet_insideoverflow (tests).
std::int32_t outlet_insideoverflow_count();

}  // namespace kiv::objects
