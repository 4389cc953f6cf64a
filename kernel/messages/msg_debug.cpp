// The message debugger's driving calls and its pause loop: stops at breakpoint cords or
// while stepping, by running the application's nested event loop until a command ends it.
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/core.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/sched.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "kiv/systime.h"
#include "objects/app_interfaces.h"
#include "messages/msg_stack_internal.h"
#include "objects/object_refs.h"
#include "messages/outlet_internal.h"
#include "sched/qelem_queue.h"
#include "sched/scheduler.h"

namespace kiv::objects {

// Pauses a traced send in the middle of its delivery and lets the user's commands resume it.
// message_debug_outlet_target runs before a delivery, records the receiver and enters
// msg_stack_traceloop at a breakpoint or while stepping. That function runs a nested event loop;
// the step, continue and abort commands set the shared atomic flags and then quit the loop, so the
// send goes on according to the flags. message_debug_pop_outlet runs after the deliveries and
// resets the flags once the stack is empty.
std::atomic<char> g_msg_debug_tracing{0};
std::atomic<char> g_msg_debug_wantabort{0};
std::atomic<char> g_msg_debug_intraceloop{0};
std::atomic<char> g_msg_debug_stepping{0};
std::atomic<char> g_msg_debug_ignorebreaks{0};
std::atomic<char> g_msg_debug_autostep{0};

namespace {

constexpr t_uint32 kAutoStepInterval = 2000;
// Set by msg_stack_traceloop just before it pauses and read by pollautostep.
std::atomic<t_uint32> s_next_step_time{0};
std::atomic<char> s_quitting{0};

// The object bound to the name, when it is a live object.
void* bound_object(const char* name)
{
    return refs_bound_object(gensym(name));
}

// Ends the nested event loop (only while it runs).
void end_loop()
{
    // The quit message goes to the application object itself, so it must not be sent when there is
    // no nested loop for it to end.
    if (!g_msg_debug_intraceloop.load())
        return;
    if (void* app = bound_object("kivapplication"))
        object_method(app, gensym("quit"));
}

void notify_modified(t_msg_stack* stack)
{
    object_notify(stack, gensym("modified"), nullptr);
}

bool time_reached(t_uint32 now, t_uint32 due)
{
    // The unsigned difference read as signed survives the wrap of the millisecond counter: now 5
    // and due 0xFFFFFFF0 give 21, so the time has come. Equal times give 0 and do not count yet.
    // The two times must lie less than 2^31 ms apart.
    return static_cast<std::int32_t>(now - due) > 0;
}

void pollautostep(void* arg, t_sysqelem* poll)
{
    (void)arg;
    if (g_msg_debug_autostep.load() && g_msg_debug_intraceloop.load() &&
        time_reached(systime_ms(), s_next_step_time.load())) {
        if (void* app = bound_object("kivapplication"))
            object_method(app, gensym("quit"));
    }
    // Re-arms itself on each run, so polling goes on until msg_stack_traceloop frees the element.
    sysqelem_set(poll);
}

}  // namespace

void msg_debug_settracing(long on)
{
    g_msg_debug_tracing.store(on ? 1 : 0);
}

long msg_debug_thread_may_trace()
{
    if (systhread_ismainthread())
        return 1;
    // The scheduler runs on this thread only while overdrive is off and every scheduler but
    // the global one is chained to it (no scheduler of its own runs on the main thread here).
    kiv::sched::SchedState& st = kiv::sched::state();
    if (kiv::sched::load_flag(g_kiv_preempt))
        return 0;
    // The global scheduler is the one left out by the subtraction. With 3 schedulers, 2 of them
    // chained, the answer is 1; with only 1 chained it is 0.
    return st.scheduler_count.load(std::memory_order_acquire) - 1 == st.chained_count.load(std::memory_order_acquire)
               ? 1
               : 0;
}

void msg_stack_traceloop(t_msg_stack* stack)
{
    // Without the editor there is no pause, and the delivery simply goes on.
    if (!(kiv_target_flags_get() & KIV_TARGET_EDITOR))
        return;
    t_sysqelem* poll = sysqelem_new(stack, pollautostep, nullptr, nullptr);
    if (poll)
        sysqelem_set(poll);
    if (void* kiv_app = bound_object("kiv")) {
        atom args[2];
        atom_setlong(&args[0], 0);
        atom_setlong(&args[1], 1);
        typedmess(kiv_app, gensym("showdebugger"), 2, args);
    }
    // Set even when a breakpoint led here, so that msg_debug_step, which only ends the loop,
    // pauses again at the next traced delivery. msg_debug_continue clears it.
    g_msg_debug_stepping.store(1);
    // Must be set before the loop starts, since end_loop and pollautostep do nothing while it is
    // 0.
    g_msg_debug_intraceloop.store(1);
    notify_modified(stack);
    sysqelem_dequeue();
    t_msg_stack_node* top;
    {
        // The lock covers only the read of top. Highlighting calls into the patcher and the cord,
        // which should not happen while this thread holds the stack's mutex.
        systhread_mutex_lock(stack->mutex);
        top = stack->top;
        systhread_mutex_unlock(stack->mutex);
    }
    void* cord = top ? msg_stack_node_hilite(top) : nullptr;
    // Taken after the highlighting, so the interval counts from the start of this pause.
    if (g_msg_debug_autostep.load())
        s_next_step_time.store(systime_ms() + kAutoStepInterval);
    // Returns only when a command, the autostep poll or the application itself has quit the nested
    // loop.
    if (void* app = bound_object("kivapplication"))
        object_method(app, gensym("run"));
    // When the application is quitting, the rest of the send is abandoned and the cord is left
    // alone. Otherwise the cord is checked again, since it may have been deleted during the pause.
    if (s_quitting.load()) {
        g_msg_debug_stepping.store(0);
        g_msg_debug_wantabort.store(1);
    } else if (cord && !object_isnogood(cord)) {
        object_method(cord, gensym("pulsate"), nullptr);
    }
    g_msg_debug_intraceloop.store(0);
    if (poll)
        object_free(poll);
    kiv::sched::call_dequeue_trigger();
}

}  // namespace kiv::objects

using namespace kiv::objects;

extern "C" {

void message_debug_outlet_target(t_msg_stack* stack, void*, t_dll* connection)
{
    if (!stack || !connection)
        return;
    {
        systhread_mutex_lock(stack->mutex);
        if (stack->top)
            stack->top->destination = msg_stack_receiver_object(connection->receiver);
        systhread_mutex_unlock(stack->mutex);
    }
    // Sampled once, so the notification after the delivery point matches the one before it even if
    // a client came or went during the pause.
    const bool clients = stack->clients > 0;
    if (clients)
        notify_modified(stack);
    const bool breakpoint = (connection->flags & DLL_FLAG_BREAKPOINT) && !g_msg_debug_ignorebreaks.load();
    if (breakpoint || g_msg_debug_stepping.load())
        msg_stack_traceloop(stack);
    if (clients)
        notify_modified(stack);
}

void message_debug_pop_outlet(t_msg_stack* stack, t_outlet* outlet)
{
    if (!stack)
        return;
    // Only the entry of this outlet's owner: a send refused inside a delivery (an abort) must
    // not take the entry of the send around it. Without an outlet, the top entry.
    bool popped = false;
    const bool empty = msg_stack_pop_top_of(stack, outlet ? outlet->owner : nullptr, popped);
    if (popped && stack->clients > 0)
        notify_modified(stack);
    if (!empty)
        return;
    // An empty stack means the outermost send is over. Stepping and aborting apply to that send,
    // and a leftover abort flag would carry over into the next one.
    g_msg_debug_stepping.store(0);
    g_msg_debug_wantabort.store(0);
    // This state follows msg_debug_autocontinue: the send ran to its end without stopping, and
    // tracing is now switched off as a whole.
    if (g_msg_debug_ignorebreaks.load() && g_msg_debug_tracing.load()) {
        g_msg_debug_tracing.store(0);
        g_msg_debug_ignorebreaks.store(0);
        kivcore_wiretap_redraw();
        kivcore_kiv_unlockoverdrive(nullptr, 0);
    }
}

void* msg_stack_node_hilite(t_msg_stack_node* node)
{
    if (!node || !node->destination)
        return nullptr;
    void* patcher = nullptr;
    // The patcher is looked up in the object's obex first, and the patcher attribute is asked only
    // when that finds nothing.
    object_obex_lookup(node->destination, gensym("#P"), &patcher);
    if (!patcher)
        patcher = object_attr_getobj(node->destination, gensym("patcher"));
    if (!patcher || object_isnogood(patcher))
        return nullptr;
    // The outlet number is widened to pointer size because object_method passes untyped,
    // pointer-sized arguments.
    void* cord = object_method(patcher, gensym("linefromobjects"), node->source, node->destination,
                               reinterpret_cast<void*>(static_cast<t_atom_long>(node->outlet_number)), nullptr);
    if (!cord || object_isnogood(cord))
        return nullptr;
    kivcore_object_reveal(node->source, 1);
    object_method(cord, gensym("pulsate"), reinterpret_cast<void*>(static_cast<t_atom_long>(1)));
    void* wiretap = object_attr_getobj(cord, gensym("wiretap"));
    // Kept in the node so that its breakpoint attribute can report it later.
    if (wiretap && !object_isnogood(wiretap))
        node->watchpoint = static_cast<long>(object_attr_getlong(wiretap, gensym("id")));
    return cord;
}

void msg_debug_step(void)
{
    // Stepping stays set, so the send resumes and pauses again at the next traced delivery.
    end_loop();
}

void msg_debug_continue(void)
{
    // Cleared before the loop ends, so the resumed send already sees the new state. The other
    // commands keep the same order.
    g_msg_debug_stepping.store(0);
    end_loop();
}

void msg_debug_autocontinue(void)
{
    if (!g_msg_debug_intraceloop.load() || !g_msg_debug_stepping.load())
        return;
    g_msg_debug_stepping.store(0);
    // Breakpoints stay ignored until message_debug_pop_outlet finds the stack empty.
    g_msg_debug_ignorebreaks.store(1);
    end_loop();
}

void msg_debug_abort(void)
{
    g_msg_debug_stepping.store(0);
    g_msg_debug_wantabort.store(1);
    end_loop();
}

void msg_debug_pause(void)
{
    if (!g_msg_debug_tracing.load() || !msg_debug_thread_may_trace())
        return;
    // Nothing stops at this point; the pause comes at the next traced delivery, when
    // message_debug_outlet_target sees the flag.
    if (msg_stack_current())
        g_msg_debug_stepping.store(1);
}

void msg_debug_setautostep(t_atom_long flag)
{
    g_msg_debug_autostep.store(flag ? 1 : 0);
}

t_atom_long msg_debug_canstep(void)
{
    return (g_msg_debug_intraceloop.load() && g_msg_debug_stepping.load()) ? 1 : 0;
}

t_atom_long msg_debug_canpause(void)
{
    if (!g_msg_debug_tracing.load())
        return 0;
    // Reads the stack without making one, so merely asking does not allocate anything for a thread
    // that has not traced.
    t_msg_stack* stack = msg_stack_existing();
    if (!stack)
        return 0;
    systhread_mutex_lock(stack->mutex);
    const bool busy = stack->top != nullptr;
    systhread_mutex_unlock(stack->mutex);
    return busy ? 1 : 0;
}

void msg_debug_setquitting(t_atom_long flag)
{
    s_quitting.store(flag ? 1 : 0);
}

}  // extern "C"
