// In-place adjustments of the buffer: one channel's scale and offset, alpha keyed by colour
// distance, mirroring, transposing and resampling.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "imagebuffer/image_buffer.h"
#include "kiv/bitwrap.h"

namespace kiv::graphics::imagebuffer {
namespace {

// image_scale() raises a smaller width or height to this, zero and negative ones included.
constexpr long kSmallestScale = 4;

// Describes the locked bytes without copying them, so the result may be used only while the lock
// that gave p is held.
t_bitwrap_image describe(const Pixels& p)
{
    return {p.data, static_cast<int32_t>(p.width), static_cast<int32_t>(p.height), static_cast<int32_t>(p.stride),
            4, 8, 0, 0};
}

}  // namespace

t_kiv_err image_adjustchannel(t_sketch_image* x, symbol*, long ac, atom* av)
{
    const int channel = channel_of(arg_sym(ac, av, 0, syms().red));
    if (channel < 0)
        return -1;
    // Scale is in 256ths and offset in byte units. With scale 0.5 and offset 0.1, m is 128 and o
    // is 25, so a byte of 200 becomes 25 + (25600 >> 8) = 125. Results outside 0 to 255 are
    // clamped.
    const auto m = static_cast<long>(arg_double(ac, av, 1, 1) * 256);
    const auto o = static_cast<long>(arg_double(ac, av, 2, 0) * 255);
    BufferLock lock(x);
    if (!lock)
        return -1;
    const Pixels& p = lock.pixels();
    for (long y = 0; y < p.height; ++y)
        for (long i = 0; i < p.width; ++i) {
            unsigned char* c = p.at(i, y) + channel;
            *c = static_cast<unsigned char>(std::clamp(o + ((m * *c) >> 8), 0L, 255L));
        }
    return 0;
}

t_kiv_err image_alphachroma(t_sketch_image* x, symbol*, long ac, atom* av)
{
    const long kr = unit_to_byte(arg_double(ac, av, 0, 0));
    const long kg = unit_to_byte(arg_double(ac, av, 1, 0));
    const long kb = unit_to_byte(arg_double(ac, av, 2, 0));
    const auto t = static_cast<long>(std::fabs(arg_double(ac, av, 3, 0)) * 256);
    const auto f = static_cast<long>(std::fabs(arg_double(ac, av, 4, 0)) * 256);
    const long inner = unit_to_byte(arg_double(ac, av, 5, 0));
    const long outer = unit_to_byte(arg_double(ac, av, 6, 1));
    BufferLock lock(x);
    const Pixels& p = lock.pixels();
    for (long y = 0; y < p.height; ++y)
        for (long i = 0; i < p.width; ++i) {
            unsigned char* px = p.at(i, y);
            // Distance is the sum of the three channel differences, so it runs from 0 to 765 and a
            // tolerance above 1 still has effect.
            const long d = std::labs(px[red] - kr) + std::labs(px[green] - kg) + std::labs(px[blue] - kb);
            // Alpha is inner up to t, outer from t + f on, and a ramp between. With t 25, f 51,
            // inner 0 and outer 255, a distance of 50 gives 25 * 256 / 51 = 125, then 125 * 255 >>
            // 8 = 124. With f 0 the ramp is never entered, so nothing is divided by zero.
            long a = outer;
            if (d <= t)
                a = inner;
            else if (d < t + f)
                a = inner + ((((d - t) * 256) / f) * (outer - inner) >> 8);
            px[alpha] = static_cast<unsigned char>(a);
        }
    return 0;
}

t_kiv_err image_flip(t_sketch_image* x, symbol*, long ac, atom* av)
{
    // Both directions default to on, so a call without arguments turns the image by 180 degrees.
    const bool horizontal = arg_long(ac, av, 0, 1) != 0;
    const bool vertical = arg_long(ac, av, 1, 1) != 0;
    BufferLock lock(x);
    if (!lock)
        return -1;
    const Pixels& p = lock.pixels();
    // Swapping only up to the middle mirrors in place; going further would swap the pixels back.
    // In an odd width the middle column stays.
    if (horizontal && p.width > 1)
        for (long y = 0; y < p.height; ++y)
            for (long i = 0; i < p.width / 2; ++i)
                std::swap_ranges(p.at(i, y), p.at(i, y) + 4, p.at(p.width - 1 - i, y));
    if (vertical && p.height > 1)
        for (long y = 0; y < p.height / 2; ++y)
            std::swap_ranges(p.at(0, y), p.at(0, y) + 4 * p.width, p.at(0, p.height - 1 - y));
    return 0;
}

t_kiv_err image_swapxy(t_sketch_image* x, symbol*, long, atom*)
{
    // Width and height change places, so the turned image needs a store of its own.
    t_jsurface* turned = new_store(x->height, x->width);
    if (!turned)
        return -1;
    {
        // The locks end with this block, before adopt() releases the old surface.
        BufferLock from(x);
        PixelLock to(turned, true);
        const Pixels& s = from.pixels();
        const Pixels& d = to.pixels();
        for (long y = 0; y < std::min(s.height, d.width); ++y)
            for (long i = 0; i < std::min(s.width, d.height); ++i)
                std::copy_n(s.at(i, y), 4, d.at(y, i));
    }
    adopt(x, turned, x->height, x->width);
    return 0;
}

t_kiv_err image_scale(t_sketch_image* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || !x->surface)
        return 0;
    const long width = std::max<long>(arg_long(ac, av, 0, x->width), kSmallestScale);
    const long height = std::max<long>(arg_long(ac, av, 1, x->height), kSmallestScale);
    t_jsurface* scaled = new_store(width, height);
    if (!scaled)
        return -1;
    long result = -1;
    {
        BufferLock from(x);
        PixelLock to(scaled, true);
        if (from && to && from.pixels().width > 0 && from.pixels().height > 0) {
            const t_bitwrap_image src = describe(from.pixels());
            t_bitwrap_image dst = describe(to.pixels());
            // Zero means success. Until then the buffer still has its old store, and scaled is
            // owned here: it is either destroyed or handed to adopt().
            result = bitwrap_interp(&src, &dst, bitwrap_filter_default(&src, &dst), 0);
        }
    }
    // A failed resize keeps the image as it was.
    if (result != 0) {
        jgraphics_surface_destroy(scaled);
        return -1;
    }
    adopt(x, scaled, width, height);
    return 0;
}

}  // namespace kiv::graphics::imagebuffer
