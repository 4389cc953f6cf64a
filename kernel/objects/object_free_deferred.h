// Frees that wait for the sends on the freeing thread: a box or a patcher freed while a send
// runs on its thread (possibly one of its own, whose code still reads it after the receivers
// return) is cut off at once and freed when the outermost send returns.
#pragma once

#include "kiv/class.h"

namespace kiv::objects {

// Takes the free of x, of class c, when it is to wait: true when x is now queued or was
// queued already (a second free of it does nothing). Queuing detaches a box from its patcher
// (its cords are cut) and disables the outlets of x and of the object its box holds.
bool object_free_deferred_take(void* x, kivclass* c);

// Runs the queued free of x; called when depth returns to 0 on the thread that queued it.
void object_free_deferred_run(void* x);

}  // namespace kiv::objects
