// Kernel-side operations on the thread's event contexts.
#pragma once

#include "kiv/eventcontext.h"

namespace kiv::objects {

// The start-up step "eventcontext_startup": empties the pool. No context may be open.
void eventcontext_startup();
// Replaces the current context's object by `to` when it is `from` (deferred calls and
// main-thread clocks hand the context on to their target).
void eventcontext_replace_object(void* from, void* to);
// Clears the object from every context of this thread (the object is being freed).
void eventcontext_clear_object(void* x);
// Number of pool records taken now, on every thread.
long eventcontext_pool_inuse();

}  // namespace kiv::objects
