// The separable two-pass resizer: contribution lists per destination column and row, a float
// intermediate image between the passes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "resample/kernels.h"

namespace kiv::graphics::resample {
namespace {

// Bytes per pixel. bitwrap_interp refuses other layouts, and all four channels are filtered alike.
constexpr int kChannels = 4;

// The source index and weight of every contribution, with each destination's range.
struct Contributions {
    std::vector<size_t> first;  // per destination, one past the end at [n]
    std::vector<long> source;
    std::vector<double> weight;
};

// Below 0 the index mirrors about sample 0, and past the end the last sample is repeated first.
// With n = 5, -2 gives 2, 5 gives 4 and 6 gives 3.
long reflect(long j, long n)
{
    if (j < 0)
        j = -j;
    else if (j >= n)
        j = 2 * n - j - 1;
    // Sources narrower than the kernel's reach reflect past the far edge.
    return std::clamp(j, 0L, n - 1);
}

// Weights of n_dst destination samples over n_src source samples; corner samples map to
// corner samples. A 1-sample source puts every centre on it; a 1-sample destination takes the
// source's middle with the reach of the whole source.
Contributions contributions(long n_src, long n_dst, t_bitwrap_filter filter, double support)
{
    Contributions c;
    c.first.reserve(static_cast<size_t>(n_dst) + 1);
    double scale = 1;
    // Going from 5 samples to 3 gives a scale of 2 / 4 = 0.5 and centres 0, 2 and 4. When
    // shrinking, the kernel is stretched by 1 / scale so that each source sample still counts: a
    // support of 1 then reaches 2 samples to either side.
    if (n_src > 1)
        scale = n_dst > 1 ? static_cast<double>(n_dst - 1) / static_cast<double>(n_src - 1)
                          : 1.0 / static_cast<double>(n_src);
    const bool shrinking = scale < 1;
    const double reach = shrinking ? support / scale : support;
    for (long i = 0; i < n_dst; ++i) {
        c.first.push_back(c.source.size());
        double centre = 0;
        if (n_src > 1)
            centre = n_dst > 1 ? static_cast<double>(i) / scale : static_cast<double>(n_src - 1) / 2;
        const long lo = static_cast<long>(std::ceil(centre - reach));
        const long hi = static_cast<long>(std::floor(centre + reach));
        for (long j = lo; j <= hi; ++j) {
            const double d = centre - static_cast<double>(j);
            c.source.push_back(reflect(j, n_src));
            // The factor scale makes up for the stretched kernel, as nothing normalises the
            // weights later. For the triangle at centre 2 and scale 0.5, sources 0 to 4 get 0,
            // 0.25, 0.5, 0.25 and 0, which sum to 1.
            c.weight.push_back(shrinking ? filter(d * scale) * scale : filter(d));
        }
    }
    // The closing entry lets the passes read first[i + 1] for the last destination too.
    c.first.push_back(c.source.size());
    return c;
}

// The product is taken in 64 bits so that a large width cannot wrap. A negative rowbytes fails the
// test, so rows must be stored top down from data.
bool usable(const t_bitwrap_image* im)
{
    return im->data && im->width > 0 && im->height > 0 &&
           static_cast<int64_t>(im->rowbytes) >= static_cast<int64_t>(im->width) * kChannels;
}

// mid has the destination's width and the source's height. Its values are not rounded or limited,
// since a kernel with negative lobes may pass below 0 or above 255 and the second pass may bring
// them back.
void horizontal_pass(const t_bitwrap_image* src, const Contributions& cols, long wd, float* mid)
{
    for (long y = 0; y < src->height; ++y) {
        const unsigned char* row = src->data + static_cast<ptrdiff_t>(y) * src->rowbytes;
        float* out = mid + static_cast<size_t>(y) * static_cast<size_t>(wd) * kChannels;
        for (long i = 0; i < wd; ++i) {
            double sum[kChannels] = {0, 0, 0, 0};
            for (size_t k = cols.first[i]; k < cols.first[i + 1]; ++k) {
                const unsigned char* p = row + cols.source[k] * kChannels;
                const double w = cols.weight[k];
                for (int ch = 0; ch < kChannels; ++ch)
                    sum[ch] += w * p[ch];
            }
            for (int ch = 0; ch < kChannels; ++ch)
                out[i * kChannels + ch] = static_cast<float>(sum[ch]);
        }
    }
}

unsigned char to_byte(double v)
{
    // Adding 0.5 before truncation rounds to nearest: 127.5 becomes 128. The negated test also
    // sends NaN to 0, and both limits are needed because converting an out-of-range double to a
    // byte is undefined.
    v += 0.5;
    if (!(v > 0))
        return 0;
    if (v > 255)
        return 255;
    return static_cast<unsigned char>(v);
}

// Each destination row is summed from whole rows of mid, which reads memory in order instead of
// jumping down columns. The only allocation comes before the first write to dst.
void vertical_pass(const float* mid, const Contributions& rows, t_bitwrap_image* dst)
{
    const size_t span = static_cast<size_t>(dst->width) * kChannels;
    std::vector<double> sum(span);
    for (long j = 0; j < dst->height; ++j) {
        std::fill(sum.begin(), sum.end(), 0.0);
        for (size_t k = rows.first[j]; k < rows.first[j + 1]; ++k) {
            const float* in = mid + static_cast<size_t>(rows.source[k]) * span;
            const double w = rows.weight[k];
            for (size_t n = 0; n < span; ++n)
                sum[n] += w * in[n];
        }
        unsigned char* out = dst->data + static_cast<ptrdiff_t>(j) * dst->rowbytes;
        for (size_t n = 0; n < span; ++n)
            out[n] = to_byte(sum[n]);
    }
}

}  // namespace
}  // namespace kiv::graphics::resample

// Returns 0 on success and -1 on failure, and each -1 is returned before dst has been written to.
extern "C" long bitwrap_interp(const t_bitwrap_image* src, t_bitwrap_image* dst, t_bitwrap_filter filter,
                               double support)
{
    using namespace kiv::graphics::resample;
    if (!src || !dst || !filter)
        return -1;
    if (src->pixelbytes != kChannels || dst->pixelbytes != kChannels || src->depth != dst->depth)
        return -1;
    // A built-in kernel uses its own support and ignores the caller's. A null table means that
    // bitwrap_init has not run since the start or the last bitwrap_quit, and the call is refused,
    // although the weights come from the filter function and not from the table.
    if (const BuiltinKernel* k = builtin_kernel(filter)) {
        if (!*k->table)
            return -1;
        support = k->support;
    } else if (!(support > 0) || !std::isfinite(support)) {
        return -1;
    }
    if (!usable(src) || !usable(dst))
        return -1;
    // The intermediate size is multiplied with overflow checks, as a wrapped product would give a
    // buffer too small for the first pass.
    size_t cells = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(dst->width), static_cast<size_t>(src->height), &cells) ||
        __builtin_mul_overflow(cells, static_cast<size_t>(kChannels), &cells))
        return -1;
    try {
        std::vector<float> mid(cells);
        const Contributions cols = contributions(src->width, dst->width, filter, support);
        horizontal_pass(src, cols, dst->width, mid.data());
        const Contributions rows = contributions(src->height, dst->height, filter, support);
        vertical_pass(mid.data(), rows, dst);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}
