// The built-in resampling kernels: their functions, supports and tables.
#pragma once

#include "kiv/bitwrap.h"
#include "resample/kernel_formulas.h"

namespace kiv::graphics::resample {

struct BuiltinKernel {
    t_bitwrap_filter filter;
    double support;
    double** table;  // the kernel's sampled table (a global of the interface)
};

// The built-in kernel of the function, or null for a caller's own.
const BuiltinKernel* builtin_kernel(t_bitwrap_filter filter);

// The tables as the build computed them (formula::sample_table, in formula::Kernel order), in
// the program's writable data: their pages are read from the file only when touched.
extern double* const kBuiltTables[formula::kKernels];

}  // namespace kiv::graphics::resample
