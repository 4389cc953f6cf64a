// The seven reconstruction kernels, their sampled tables and the resizer's start-up.
#include "resample/kernels.h"

#include "kiv/post.h"

// The public table pointers are null until bitwrap_init and again after bitwrap_quit. They point
// either into the built tables or to arrays from new[].
double* bitwrap_filter_kernel = nullptr;
double* bitwrap_box_kernel = nullptr;
double* bitwrap_triangle_kernel = nullptr;
double* bitwrap_bell_kernel = nullptr;
double* bitwrap_bspline_kernel = nullptr;
double* bitwrap_mitchell_kernel = nullptr;
double* bitwrap_lanczos3_kernel = nullptr;

namespace kiv::graphics::resample {
namespace {

using formula::kSupports;

// In formula::Kernel order.
const BuiltinKernel kBuiltins[] = {
    {&bitwrap_filter_filter, kSupports[0], &bitwrap_filter_kernel},
    {&bitwrap_box_filter, kSupports[1], &bitwrap_box_kernel},
    {&bitwrap_triangle_filter, kSupports[2], &bitwrap_triangle_kernel},
    {&bitwrap_bell_filter, kSupports[3], &bitwrap_bell_kernel},
    {&bitwrap_bspline_filter, kSupports[4], &bitwrap_bspline_kernel},
    {&bitwrap_mitchell_filter, kSupports[5], &bitwrap_mitchell_kernel},
    {&bitwrap_lanczos3_filter, kSupports[6], &bitwrap_lanczos3_kernel},
};

}  // namespace

// Recognises a kernel by its function's address, so a caller's own function with the same formula
// counts as foreign and needs a support of its own.
const BuiltinKernel* builtin_kernel(t_bitwrap_filter filter)
{
    for (const BuiltinKernel& k : kBuiltins)
        if (k.filter == filter)
            return &k;
    return nullptr;
}

}  // namespace kiv::graphics::resample

using kiv::graphics::resample::BuiltinKernel;
using kiv::graphics::resample::kBuiltins;
using kiv::graphics::resample::kBuiltTables;
namespace formula = kiv::graphics::resample::formula;

namespace {

// Whether the built tables were handed out: a later init (after a quit) computes fresh tables,
// as every init did, since a caller may have written into the ones it was given.
bool g_built_tables_given = false;

}  // namespace

extern "C" {

// The plain name stands for the Hermite kernel.
double bitwrap_filter_filter(double x)
{
    return formula::hermite(x);
}

double bitwrap_box_filter(double x)
{
    return formula::box(x);
}

double bitwrap_triangle_filter(double x)
{
    return formula::triangle(x);
}

double bitwrap_bell_filter(double x)
{
    return formula::bell(x);
}

double bitwrap_bspline_filter(double x)
{
    return formula::bspline(x);
}

double bitwrap_mitchell_filter(double x)
{
    return formula::mitchell(x);
}

double bitwrap_lanczos3_filter(double x)
{
    return formula::lanczos3(x);
}

// Neither image affects the choice. bitwrap_interp supplies this kernel's support of 2 by itself.
t_bitwrap_filter bitwrap_filter_default(const t_bitwrap_image*, const t_bitwrap_image*)
{
    return &bitwrap_mitchell_filter;
}

long bitwrap_wrap_gworld(void)
{
    bug("bitwrap_wrap_gworld: no longer supported");
    return 1;
}

// kBuiltins, kBuiltTables and sample_table share one index, so the order of all three must agree.
void bitwrap_init(void)
{
    const bool built = !g_built_tables_given;
    for (int k = 0; k < formula::kKernels; ++k) {
        const BuiltinKernel& b = kBuiltins[k];
        // A table already in place is kept, so a second init without a quit changes nothing.
        if (*b.table)
            continue;
        if (built) {
            *b.table = kBuiltTables[k];
            continue;
        }
        // The length is support * 16384 + 1 values, 16385 for the triangle, because sample_table
        // also writes the sample at the support itself.
        auto* table = new double[formula::table_length(k)];
        formula::sample_table(k, table);
        *b.table = table;
    }
    g_built_tables_given = true;
}

void bitwrap_quit(void)
{
    for (int k = 0; k < formula::kKernels; ++k) {
        const BuiltinKernel& b = kBuiltins[k];
        // The built tables are static arrays and must not be deleted. After an earlier quit the
        // pointer is null, which delete[] accepts, so quitting twice does no harm.
        if (*b.table != kBuiltTables[k])
            delete[] *b.table;
        *b.table = nullptr;
    }
}

}  // extern "C"
