// The seven reconstruction kernels, their sampled tables and the resizer's start-up.
#include "resample/kernels.h"

#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

#include "kiv/post.h"

double* bitwrap_filter_kernel = nullptr;
double* bitwrap_box_kernel = nullptr;
double* bitwrap_triangle_kernel = nullptr;
double* bitwrap_bell_kernel = nullptr;
double* bitwrap_bspline_kernel = nullptr;
double* bitwrap_mitchell_kernel = nullptr;
double* bitwrap_lanczos3_kernel = nullptr;

namespace kiv::graphics::resample {
namespace {

constexpr double kSamplesPerUnit = 16384;

const BuiltinKernel kBuiltins[] = {
    {&bitwrap_filter_filter, 1, &bitwrap_filter_kernel},
    {&bitwrap_box_filter, 0.5, &bitwrap_box_kernel},
    {&bitwrap_triangle_filter, 1, &bitwrap_triangle_kernel},
    {&bitwrap_bell_filter, 1.5, &bitwrap_bell_kernel},
    {&bitwrap_bspline_filter, 2, &bitwrap_bspline_kernel},
    {&bitwrap_mitchell_filter, 2, &bitwrap_mitchell_kernel},
    {&bitwrap_lanczos3_filter, 3, &bitwrap_lanczos3_kernel},
};

}  // namespace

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
using kiv::graphics::resample::kSamplesPerUnit;

namespace {

double sinc(double t)
{
    if (t == 0)
        return 1;
    const double pt = std::numbers::pi * t;
    return std::sin(pt) / pt;
}

// The kernels' formulas, which the exported functions and the tables share.
double formula_hermite(double x)
{
    const double a = std::fabs(x);
    return a < 1 ? (2 * a - 3) * x * x + 1 : 0;
}

double formula_box(double x)
{
    return x > -0.5 && x <= 0.5 ? 1 : 0;
}

double formula_triangle(double x)
{
    const double a = std::fabs(x);
    return a < 1 ? 1 - a : 0;
}

double formula_bell(double x)
{
    const double a = std::fabs(x);
    if (a < 0.5)
        return 0.75 - x * x;
    if (a < 1.5)
        return 0.5 * (a - 1.5) * (a - 1.5);
    return 0;
}

double formula_bspline(double x)
{
    const double a = std::fabs(x);
    if (a < 1)
        return 0.5 * a * a * a - x * x + 2.0 / 3.0;
    if (a < 2) {
        const double t = 2 - a;
        return t * t * t / 6;
    }
    return 0;
}

double formula_mitchell(double x)
{
    const double a = std::fabs(x);
    if (a < 1)
        return (7 * a * a * a - 12 * x * x + 16.0 / 3.0) / 6;
    if (a < 2)
        return (-(7.0 / 3.0) * a * a * a + 12 * x * x - 20 * a + 32.0 / 3.0) / 6;
    return 0;
}

double formula_lanczos3(double x)
{
    return std::fabs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
}

// The sample points of a kernel's table.
double sample_at(double support, long i, long steps)
{
    return support * static_cast<double>(i) / static_cast<double>(steps);
}

// The formula is called directly, so the compiler can inline it.
template <double (*Formula)(double)>
void sample_with(double* table, double support, long steps)
{
    for (long i = 0; i <= steps; ++i)
        table[i] = Formula(sample_at(support, i, steps));
}

// The Lanczos table, each value as lanczos3 gives it, with a sixth fewer sines: the points are
// x = i / 16384 exactly (the support is 3), so x / 3 at i = 3j is exactly the point at j, whose
// sinc was found already.
void sample_lanczos3(double* table, double support, long steps)
{
    const long third = steps / 3;
    std::vector<double> sinc_at(static_cast<size_t>(third) + 1);
    for (long i = 0; i <= steps; ++i) {
        const double x = sample_at(support, i, steps);
        if (std::fabs(x) >= 3) {
            table[i] = 0;
            continue;
        }
        const double s = sinc(x);
        if (i <= third)
            sinc_at[static_cast<size_t>(i)] = s;
        table[i] = s * (i % 3 == 0 ? sinc_at[static_cast<size_t>(i / 3)] : sinc(x / 3));
    }
}

void sample_kernel(const BuiltinKernel& k, double* table, long steps)
{
    if (k.filter == &bitwrap_filter_filter)
        sample_with<&formula_hermite>(table, k.support, steps);
    else if (k.filter == &bitwrap_box_filter)
        sample_with<&formula_box>(table, k.support, steps);
    else if (k.filter == &bitwrap_triangle_filter)
        sample_with<&formula_triangle>(table, k.support, steps);
    else if (k.filter == &bitwrap_bell_filter)
        sample_with<&formula_bell>(table, k.support, steps);
    else if (k.filter == &bitwrap_bspline_filter)
        sample_with<&formula_bspline>(table, k.support, steps);
    else if (k.filter == &bitwrap_mitchell_filter)
        sample_with<&formula_mitchell>(table, k.support, steps);
    else
        sample_lanczos3(table, k.support, steps);
}

}  // namespace

extern "C" {

double bitwrap_filter_filter(double x)
{
    return formula_hermite(x);
}

double bitwrap_box_filter(double x)
{
    return formula_box(x);
}

double bitwrap_triangle_filter(double x)
{
    return formula_triangle(x);
}

double bitwrap_bell_filter(double x)
{
    return formula_bell(x);
}

double bitwrap_bspline_filter(double x)
{
    return formula_bspline(x);
}

double bitwrap_mitchell_filter(double x)
{
    return formula_mitchell(x);
}

double bitwrap_lanczos3_filter(double x)
{
    return formula_lanczos3(x);
}

t_bitwrap_filter bitwrap_filter_default(const t_bitwrap_image*, const t_bitwrap_image*)
{
    return &bitwrap_mitchell_filter;
}

long bitwrap_wrap_gworld(void)
{
    bug("bitwrap_wrap_gworld: no longer supported");
    return 1;
}

void bitwrap_init(void)
{
    for (const BuiltinKernel& k : kBuiltins) {
        if (*k.table)
            continue;
        const long steps = static_cast<long>(k.support * kSamplesPerUnit);
        auto* table = new double[steps + 1];
        sample_kernel(k, table, steps);
        *k.table = table;
    }
}

void bitwrap_quit(void)
{
    for (const BuiltinKernel& k : kBuiltins) {
        delete[] *k.table;
        *k.table = nullptr;
    }
}

}  // extern "C"
