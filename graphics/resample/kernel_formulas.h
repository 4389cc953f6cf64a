// The formulas of the seven built-in kernels and the sampling of their tables, shared by the
// exported kernel functions, the resizer's start-up and the build step that writes the tables.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace kiv::graphics::resample::formula {

inline double sinc(double t)
{
    if (t == 0)
        return 1;
    const double pt = std::numbers::pi * t;
    return std::sin(pt) / pt;
}

inline double hermite(double x)
{
    const double a = std::fabs(x);
    return a < 1 ? (2 * a - 3) * x * x + 1 : 0;
}

inline double box(double x)
{
    return x > -0.5 && x <= 0.5 ? 1 : 0;
}

inline double triangle(double x)
{
    const double a = std::fabs(x);
    return a < 1 ? 1 - a : 0;
}

inline double bell(double x)
{
    const double a = std::fabs(x);
    if (a < 0.5)
        return 0.75 - x * x;
    if (a < 1.5)
        return 0.5 * (a - 1.5) * (a - 1.5);
    return 0;
}

inline double bspline(double x)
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

inline double mitchell(double x)
{
    const double a = std::fabs(x);
    if (a < 1)
        return (7 * a * a * a - 12 * x * x + 16.0 / 3.0) / 6;
    if (a < 2)
        return (-(7.0 / 3.0) * a * a * a + 12 * x * x - 20 * a + 32.0 / 3.0) / 6;
    return 0;
}

inline double lanczos3(double x)
{
    return std::fabs(x) < 3 ? sinc(x) * sinc(x / 3) : 0;
}

// The built-in kernels in the order of their tables, with their supports.
enum class Kernel { hermite, box, triangle, bell, bspline, mitchell, lanczos3 };
constexpr int kKernels = 7;
constexpr double kSupports[kKernels] = {1, 0.5, 1, 1.5, 2, 2, 3};
constexpr double kSamplesPerUnit = 16384;

// Samples from 0 to the support, plus the last.
constexpr long table_length(int kernel)
{
    return static_cast<long>(kSupports[kernel] * kSamplesPerUnit) + 1;
}

// The sample points of a kernel's table.
inline double sample_at(double support, long i, long steps)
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
inline void sample_lanczos3(double* table, double support, long steps)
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

// Fills table (table_length(kernel) values) with the kernel's samples.
inline void sample_table(int kernel, double* table)
{
    const double support = kSupports[kernel];
    const long steps = table_length(kernel) - 1;
    switch (static_cast<Kernel>(kernel)) {
    case Kernel::hermite: sample_with<&hermite>(table, support, steps); break;
    case Kernel::box: sample_with<&box>(table, support, steps); break;
    case Kernel::triangle: sample_with<&triangle>(table, support, steps); break;
    case Kernel::bell: sample_with<&bell>(table, support, steps); break;
    case Kernel::bspline: sample_with<&bspline>(table, support, steps); break;
    case Kernel::mitchell: sample_with<&mitchell>(table, support, steps); break;
    case Kernel::lanczos3: sample_lanczos3(table, support, steps); break;
    }
}

}  // namespace kiv::graphics::resample::formula
