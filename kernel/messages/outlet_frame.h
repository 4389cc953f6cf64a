// The frame every outlet send runs in: the disabled and overflow tests, the proxy bracket,
// the message debugger's hooks and the stack guard. Inline: this is the hottest path.
#pragma once

#include <cstdint>

#include "kiv/inlet.h"
#include "kiv/symbol.h"
#include "classes/dispatch_internal.h"
#include "classes/method_call.h"
#include "messages/msg_debug_hooks.h"
#include "messages/outlet_internal.h"

namespace kiv::objects {

// The proxy delivering on this thread (see proxy.cpp).
extern constinit thread_local void* t_active_proxy __attribute__((tls_model("initial-exec")));

// The stack pointer, for the stack guard. Unlike the frame address, reading it does not make
// the caller set up a frame pointer.
__attribute__((always_inline)) inline std::uintptr_t outlet_stack_here()
{
    std::uintptr_t sp;
    asm("mov %%rsp, %0" : "=r"(sp));
    return sp;
}

// Cold parts of the frame (outlet_frame.cpp).
struct outlet_frame;
// Step 2: records the message when event probing is on.
void outlet_frame_probe(t_outlet* x, symbol* s, t_atom_long ac, const atom* av);
// This thread unwinds an overflow, or the owner's patcher has its outlets disabled.
bool outlet_frame_blocked(outlet_thread_record& tr, object* owner);
// Step 8 when the debugger takes part; false when the send is abandoned.
bool outlet_frame_debug_enter(outlet_frame& f, symbol* s, t_atom_long ac, const atom* av);
// Step 9 past the limit: sets the limit on a thread's first send and answers false, else
// starts unwinding the overflow and answers true.
bool outlet_frame_overflowed(outlet_frame& f, std::uintptr_t frame);
// Step 15 and the deferred frees, when depth is back at 0.
void outlet_frame_leave_outermost(outlet_thread_record& tr);
// Step 10b: hands the message to the connection's monitor.
void outlet_frame_monitor(t_dll* c, symbol* s, t_atom_long ac, const atom* av);

inline bool owner_has_proxies(const object* owner)
{
    const messlist* ml = owner->message_list;
    if (!ml || !entry1_is_new_style(ml))
        return false;
    const kivclass* c = class_from_entry1(ml);
    return c && (c->flags & CLASS_FLAG_PROXY);
}

// Whether a walk stops (or a send does not start): this thread unwinds an overflow, or the
// owner's patcher has its outlets disabled. Only read while some thread unwinds one.
__attribute__((always_inline)) inline bool outlet_walk_blocked(outlet_thread_record& tr, object* owner)
{
    return __builtin_expect(s_outlet_insideoverflow.load(std::memory_order_relaxed) != 0, 0) &&
           outlet_frame_blocked(tr, owner);
}

struct outlet_frame {
    t_outlet* x;
    object* owner;
    outlet_thread_record* tr;
    t_msg_stack* stack;
    t_atom_long saved;
    bool proxy;
    bool debug;

    explicit outlet_frame(t_outlet* outlet)
        : x(outlet), owner(outlet->owner), tr(&t_outlet_thread), stack(nullptr), saved(0), proxy(false),
          debug(false)
    {
    }

    // Steps 3 to 9. False: the send returns 0 (the leaving steps already ran when due).
    __attribute__((always_inline)) inline bool enter(symbol* s, t_atom_long ac, const atom* av)
    {
        // Without an active proxy on this thread the bracket has nothing to save.
        proxy = t_active_proxy && owner && owner_has_proxies(owner);
        if (outlet_walk_blocked(*tr, owner))
            return false;
        if (proxy)
            saved = proxy_enteroutlet_formaster(owner);
        ++tr->depth;
        if (__builtin_expect(msg_debug_active(), 0)) {
            debug = true;
            if (!outlet_frame_debug_enter(*this, s, ac, av))
                return false;
        }
        const std::uintptr_t here = outlet_stack_here();
        if (__builtin_expect(tr->stack_limit >= here, 0) && outlet_frame_overflowed(*this, here))
            return false;
        return true;
    }

    // Step 10e: whether the walk stops after the current receiver.
    __attribute__((always_inline)) inline bool stop() const
    {
        return outlet_walk_blocked(*tr, owner);
    }

    // Step 10c; false when an abort was requested (the walk ends).
    inline bool debug_target(t_dll* c)
    {
        message_debug_outlet_target(stack, nullptr, c);
        return !g_msg_debug_wantabort.load(std::memory_order_relaxed);
    }

    // Steps 13 to 15.
    __attribute__((always_inline)) inline void leave()
    {
        if (proxy && saved)
            proxy_exitoutlet_formaster(owner, saved);
        if (--tr->depth == 0 && __builtin_expect(tr->overflow != 0 || tr->pending != nullptr, 0))
            outlet_frame_leave_outermost(*tr);
    }

    // Steps 11 and 12 after a walk.
    __attribute__((always_inline)) inline void finish()
    {
        if (__builtin_expect(debug, 0))
            message_debug_pop_outlet(stack, x);
        leave();
    }
};

// The bare frame of a send when nothing but the depth needs keeping: no proxy delivers on
// this thread, no overflow unwinds and no patcher has its outlets disabled, the debugger is
// off, and the stack is above its limit. Its steps are those of outlet_frame in that state.
struct outlet_quiet_frame {
    outlet_thread_record& tr;
    object* owner;
    t_atom_long outer;  // the depth before this send

    // Whether the quiet frame applies.
    __attribute__((always_inline)) static inline bool applies(const outlet_thread_record& tr, std::uintptr_t here)
    {
        return s_outlet_insideoverflow.load(std::memory_order_relaxed) == 0 &&
               !g_msg_debug_tracing.load(std::memory_order_relaxed) && tr.quiet_limit < here;
    }
    // Enters the frame. Sends nested in this one leave the depth as they found it, so leaving
    // restores the depth read here rather than reading it again.
    __attribute__((always_inline)) inline outlet_quiet_frame(outlet_thread_record& record, object* o)
        : tr(record), owner(o), outer(record.depth)
    {
        tr.depth = outer + 1;
    }
    __attribute__((always_inline)) inline bool stop() const
    {
        return outlet_walk_blocked(tr, owner);
    }
    __attribute__((always_inline)) inline void finish() { leave_to(tr, outer); }

    // Leaves a quiet frame entered by ++tr.depth.
    __attribute__((always_inline)) static inline void outlet_quiet_leave(outlet_thread_record& tr)
    {
        leave_to(tr, tr.depth - 1);
    }

private:
    // Sets the depth back to `depth`, ending the outermost send when it is 0.
    __attribute__((always_inline)) static inline void leave_to(outlet_thread_record& tr, t_atom_long depth)
    {
        tr.depth = depth;
        if (depth == 0 && __builtin_expect(tr.overflow != 0 || tr.pending != nullptr, 0))
            outlet_frame_leave_outermost(tr);
    }
};

// Steps 1 and 2: the outlet may send at all. Records the message when probing is on.
__attribute__((always_inline)) inline bool outlet_may_send(t_outlet* x, symbol* s, t_atom_long ac, const atom* av)
{
    if (!x || (x->flags & OUTLET_FLAG_DISABLED))
        return false;
    if (__builtin_expect(__atomic_load_n(&g_outlet_cache, __ATOMIC_RELAXED) != 0, 0))
        outlet_frame_probe(x, s, ac, av);
    return true;
}

// Connections that need more than the call: monitored, or removed during this walk.
inline constexpr t_atom_ulong kDllSlowFlags = DLL_FLAG_MONITOR | DLL_FLAG_REMOVED;

}  // namespace kiv::objects
