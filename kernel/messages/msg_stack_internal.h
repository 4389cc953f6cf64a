// The records of the message debugger's stack, shared by the stack and the pause loop.
#pragma once

#include "kiv/systhread.h"
#include "messages/msg_debug_hooks.h"

// The most arguments a node keeps.
inline constexpr long kMsgStackMaxArgs = 256;

struct t_msg_stack_node {
    object ob;
    t_msg_stack_node* older;
    t_msg_stack_node* newer;
    symbol* selector;
    long count;
    atom* arguments;
    object* source;
    object* destination;
    long outlet_number;
    long watchpoint;
};

struct t_msg_stack {
    object ob;
    t_systhread thread;
    long clients;
    t_msg_stack_node* base;
    t_msg_stack_node* top;
    t_systhread_mutex mutex;
};

// A "msg_stack_stats" record (a receiver's class, a selector and up to four
// arguments); registered but made by nothing in the kernel.
struct t_msg_stack_stats {
    object ob;
    kivclass* receiver_class;
    symbol* selector;
    long count;
    atom arguments[4];
};

namespace kiv::objects {

// The receiving object of a connection end: an inlet stands for its owner.
object* msg_stack_receiver_object(void* receiver);
// The calling thread's stack when it has one (never makes it).
t_msg_stack* msg_stack_existing();
// Unlinks and frees the top node when it was pushed by a send of the source object (null:
// whatever the top node is; popped tells whether it was); true when the stack is empty
// afterwards.
bool msg_stack_pop_top_of(t_msg_stack* stack, const object* source, bool& popped);
// The pause loop around a delivery (editing environment only).
void msg_stack_traceloop(t_msg_stack* stack);

}  // namespace kiv::objects
