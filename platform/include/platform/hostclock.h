// Monotonic host clock: nanoseconds from an arbitrary fixed origin.
#pragma once

#include <cstdint>

namespace kiv::platform {

// CLOCK_MONOTONIC in nanoseconds; one clock read, no other system call.
uint64_t hostclock_nanos() noexcept;

}  // namespace kiv::platform
