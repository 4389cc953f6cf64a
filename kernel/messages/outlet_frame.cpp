// The cold parts of the outlet send frame: probing, blocked sends, the message debugger's
// entry, the stack guard tripping, and the end of the outermost send.
#include "messages/outlet_frame.h"
#include "objects/object_live.h"

#include "data/dll.h"
#include "kiv/obex.h"
#include "kiv/outlet.h"

namespace kiv::objects {

void outlet_frame_probe(t_outlet* x, symbol* s, t_atom_long ac, const atom* av)
{
    if (outlet_cache_wanted())
        outlet_cache(x, s, ac, av);
}

bool outlet_frame_blocked(outlet_thread_record& tr, object* owner)
{
    // A receiver may have freed the owner (and with it the outlet, whose connections the
    // walk then skips): a freed owner is not read.
    return tr.overflow != 0 || (live_object_usable(owner) && outlet_owner_disabled(owner));
}

bool outlet_frame_debug_enter(outlet_frame& f, symbol* s, t_atom_long ac, const atom* av)
{
    f.stack = msg_stack_current();
    const char abort = g_msg_debug_wantabort.load(std::memory_order_acquire);
    if (abort || g_msg_debug_intraceloop.load(std::memory_order_acquire)) {
        f.debug = false;
        f.leave();
        if (abort == 1) {
            if (f.tr->depth == 0)
                g_msg_debug_wantabort.store(0, std::memory_order_release);
            message_debug_pop_outlet(f.stack, f.x);
        }
        return false;
    }
    t_msg_stack_node* node = msg_stack_push(f.stack, nullptr, s, static_cast<long>(ac), av);
    msg_stack_node_setsource(node, f.owner, static_cast<long>(outlet_ordinal(f.x)));
    return true;
}

bool outlet_frame_overflowed(outlet_frame& f, std::uintptr_t frame)
{
    outlet_thread_record& tr = *f.tr;
    if (tr.stack_limit == UINTPTR_MAX) {
        tr.stack_limit = outlet_stack_limit_compute(frame);
        tr.quiet_limit = t_active_proxy ? UINTPTR_MAX : tr.stack_limit;
        if (tr.stack_limit < frame)
            return false;
    }
    if (f.debug)
        msg_stack_obliterate(f.stack);
    tr.overflow_owner = f.owner;
    tr.overflow = 1;
    s_outlet_insideoverflow.fetch_add(1, std::memory_order_acq_rel);
    f.leave();
    return true;
}

void outlet_frame_leave_outermost(outlet_thread_record& tr)
{
    if (tr.overflow) {
        object* owner = tr.overflow_owner;
        tr.overflow_owner = nullptr;
        // A receiver may have freed it after the loop unwound.
        if (live_object_usable(owner))
            object_patcher_disableoutlets(owner);
        tr.overflow = 0;
        s_outlet_insideoverflow.fetch_sub(1, std::memory_order_acq_rel);
    }
    dll_release_pending(tr);
}

void outlet_frame_monitor(t_dll* c, symbol* s, t_atom_long ac, const atom* av)
{
    static symbol* s_monitor = gensym("monitor");
    dll_notify(c, s_monitor, s, reinterpret_cast<void*>(ac), const_cast<atom*>(av));
}

}  // namespace kiv::objects
