// The built-in resampling kernels: their functions, supports and tables.
#pragma once

#include "kiv/bitwrap.h"

namespace kiv::graphics::resample {

struct BuiltinKernel {
    t_bitwrap_filter filter;
    double support;
    double** table;  // the kernel's sampled table (a global of the interface)
};

// The built-in kernel of the function, or null for a caller's own.
const BuiltinKernel* builtin_kernel(t_bitwrap_filter filter);

}  // namespace kiv::graphics::resample
