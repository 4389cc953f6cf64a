// The process-wide pool shared by low-priority parallel tasks.
#ifndef KIV_SCHED_PARALLEL_SHARED_H
#define KIV_SCHED_PARALLEL_SHARED_H

#include <cstddef>

namespace kiv::sched {

class ParallelPool;

// Makes the task classes and the shared pool; safe from several threads. 0, or -1 without classes.
long sysparallel_init();
// The shared low-priority pool (lives as long as the process; its threads stop at quit).
ParallelPool& parallel_low_pool();
// Threads started in the shared pool.
std::size_t parallel_low_pool_threads();

}  // namespace kiv::sched

#endif
