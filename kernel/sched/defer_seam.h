// A stand-in for the main thread's deferred queue, until the scheduler's queue exists:
// calls made off the main thread wait here until the queue is run.
#pragma once

#include "kiv/types.h"

namespace kiv::sched {

// The shape of a deferred call.
using DeferredCall = void (*)(object* x, symbol* s, short ac, atom* av);

// On the main thread calls fn(x, s, ac, av) at once and returns false; on any other thread
// queues the call with a copy of the atoms and returns true.
bool defer_seam_medium(object* x, DeferredCall fn, symbol* s, short ac, const atom* av);

// Runs the queued calls, first queued first, including calls queued while it runs;
// returns how many ran. Stands in for the main thread's queue service.
int defer_seam_run();

// Number of calls waiting.
int defer_seam_pending();

}  // namespace kiv::sched
