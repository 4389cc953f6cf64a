/* The message debugger: the per-thread stack of traced messages, and the commands that
   pause, step, continue and abort execution while messages are traced. */
#ifndef KIV_MSGSTACK_H
#define KIV_MSGSTACK_H

#include "kiv/types.h"

KIV_BEGIN_C

struct t_msg_stack;
struct t_msg_stack_node;

/* Start-up step "msg_stack_init": the stack classes, the thread table and the
   "__MSG_STACK_CURRENT__" binding; idempotent. */
t_kiv_err msg_stack_init(void);
/* 1 when the object started the calling thread's chain or receives a message on it. */
t_atom_long msg_stack_contains_object(void* x);
/* Shows the cord of a node and answers it, or null. */
void* msg_stack_node_hilite(struct t_msg_stack_node* node);

/* Trace commands (main thread). */
void msg_debug_step(void);
void msg_debug_continue(void);
void msg_debug_autocontinue(void);
void msg_debug_abort(void);
void msg_debug_pause(void);
void msg_debug_setautostep(t_atom_long flag);
t_atom_long msg_debug_canstep(void);
t_atom_long msg_debug_canpause(void);
/* The application's quitting flag: a paused delivery that resumes while quitting aborts. */
void msg_debug_setquitting(t_atom_long flag);

KIV_END_C

#endif
