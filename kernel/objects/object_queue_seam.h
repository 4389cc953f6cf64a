// The main-thread queues as object teardown sees them.
#pragma once

namespace kiv::objects {

// Removes the object's queue elements and the deferred calls aimed at it from the main,
// idle and system queues (freeing those calls). Called when an object that carries the
// purge-qelems flag is freed.
void queue_seam_purge_object(void* x);

}  // namespace kiv::objects
