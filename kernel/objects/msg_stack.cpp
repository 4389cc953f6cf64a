// Least form of the message debugger's stack: tracing never switches on, so the send frame
// never calls the stack functions.
#include "objects/msg_debug_hooks.h"

namespace kiv::objects {

std::atomic<char> g_msg_debug_tracing{0};
std::atomic<char> g_msg_debug_wantabort{0};
std::atomic<char> g_msg_debug_intraceloop{0};

void msg_debug_settracing(long) {}

long msg_debug_thread_may_trace()
{
    return 0;
}

}  // namespace kiv::objects

extern "C" {

t_msg_stack* msg_stack_current(void)
{
    return nullptr;
}

t_msg_stack_node* msg_stack_push(t_msg_stack*, object*, symbol*, long, const atom*)
{
    return nullptr;
}

void msg_stack_node_setsource(t_msg_stack_node*, object*, long) {}

void message_debug_outlet_target(t_msg_stack*, void*, t_dll*) {}

void message_debug_pop_outlet(t_msg_stack*, t_outlet*) {}

void msg_stack_obliterate(t_msg_stack*) {}
}
