// Kernel start-up inside the kernel: the timed steps and the small steps start-up owns.
#pragma once

#include "kiv/core.h"

KIV_BEGIN_C

// Start-up step: makes the symbol "willfree".
void utils_init(void);
// Start-up step: seeds the C library's random generator with the time and publishes the
// base64 functions under their private symbols.
void syscrypto_init(void);

KIV_END_C

namespace kiv::objects {

// One timed start-up step: its name in the log and its function, which returns non-zero
// when start-up cannot go on without it.
struct StartupStep {
    const char* name;
    t_kiv_err (*run)();
};

// Runs the step between its "-> name()" and "<- name(): seconds" log lines; its result.
t_kiv_err run_timed_step(const StartupStep& step);

}  // namespace kiv::objects
