/*
 * Folds one reading's seconds and nanoseconds into a single count: 2 s and 5 ns give 2000000005.
 */
#include "platform/hostclock.h"

#include <time.h>

namespace kiv::platform {

uint64_t hostclock_nanos() noexcept
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

}  // namespace kiv::platform
