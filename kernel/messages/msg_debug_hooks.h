// What the outlet send frame asks of the message debugger: a cheap "is tracing on" test,
// the per-thread message stack and the calls made around each delivery.
#pragma once

#include <atomic>

#include "kiv/msgstack.h"
#include "kiv/types.h"

struct t_msg_stack;
struct t_msg_stack_node;
struct t_outlet;
struct t_dll;

namespace kiv::objects {

// The application's tracing switch, kept here so every send reads one byte.
extern std::atomic<char> g_msg_debug_tracing;
// Deliveries are being abandoned; the pause loop is running.
extern std::atomic<char> g_msg_debug_wantabort;
extern std::atomic<char> g_msg_debug_intraceloop;

// Switches message tracing on or off (called by the application's trace commands).
void msg_debug_settracing(long on);

// Process-wide stepping state (main thread): stop at the next traced delivery; breakpoints
// ignored until the stack empties; step by itself every 2,000 ms while paused.
extern std::atomic<char> g_msg_debug_stepping;
extern std::atomic<char> g_msg_debug_ignorebreaks;
extern std::atomic<char> g_msg_debug_autostep;

// 1 when the calling thread may trace: the main thread, or any thread while the scheduler
// runs on it.
long msg_debug_thread_may_trace();

// The debugger takes part in a send: tracing is on and this thread may trace.
inline bool msg_debug_active()
{
    return g_msg_debug_tracing.load(std::memory_order_relaxed) && msg_debug_thread_may_trace();
}

}  // namespace kiv::objects

extern "C" {

// The calling thread's message stack, made on first use.
t_msg_stack* msg_stack_current(void);
// Pushes a node for a message (destination may be null and set later); answers the node.
t_msg_stack_node* msg_stack_push(t_msg_stack* stack, object* destination, symbol* selector,
                                 long count, const atom* atoms);
// Stores the sending object and its outlet number in a node the send frame pushed.
void msg_stack_node_setsource(t_msg_stack_node* node, object* source, long outlet_number);
// Before each delivery along a connection: records the receiver and may pause.
void message_debug_outlet_target(t_msg_stack* stack, void* ignored, t_dll* connection);
// After an outlet has delivered to all its connections: pops its owner's entry (null: the top).
void message_debug_pop_outlet(t_msg_stack* stack, t_outlet* outlet);
// Empties the stack (a stack overflow was detected).
void msg_stack_obliterate(t_msg_stack* stack);

}
