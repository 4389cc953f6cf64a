/*
 * Hands object teardown's purge request straight on to the scheduler's queue code.
 */
#include "objects/object_queue_seam.h"

#include "sched/qelem_internal.h"

namespace kiv::objects {

void queue_seam_purge_object(void* x)
{
    kiv::sched::qelem_purge_object(x);
}

}  // namespace kiv::objects
