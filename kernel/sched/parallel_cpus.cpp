// Processor counts for parallel tasks.
#include <sched.h>

#include <boost/thread/thread.hpp>
#include <thread>

#include "kiv/sysparallel.h"

KIV_EXPORT long sysparallel_processorcount(void)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this thread may run on, so a mask of 4 on a larger machine gives 4.
    // The call fails if the kernel's mask is larger than cpu_set_t.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? static_cast<long>(hw) : 1;
}

KIV_EXPORT long sysparallel_physical_processorcount(void)
{
    const unsigned n = boost::thread::physical_concurrency();
    // Zero means the library could not tell.
    return n > 0 ? static_cast<long>(n) : 1;
}
