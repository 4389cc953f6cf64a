// What the background-task pool and its message requests share.
#pragma once

#include "kiv/backgroundtask.h"
#include "kiv/object.h"

namespace kiv::backgroundtask {

// The owner of a message request: both messages with copies of their atoms.
struct MessageRecord {
    object* target;
    symbol* selector;
    t_atom_long ac;
    atom* av;
    object* completion_target;
    symbol* completion_selector;
    t_atom_long completion_ac;
    atom* completion_av;
};

// The task and completion of message requests. The record stays until the pool frees the
// request, so it can be searched while the request is in a list.
void method_caller_task(void* owner, void* arg, t_backgroundtask_request* request);
void method_caller_complete(void* owner, void* arg, t_backgroundtask_request* request);
// Frees the record and its atom copies.
void method_caller_free(MessageRecord* record);

inline bool is_message_request(const t_backgroundtask_request* r)
{
    return r->task == method_caller_task;
}

}  // namespace kiv::backgroundtask
