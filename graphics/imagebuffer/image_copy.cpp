// Copying and blending pixels and single channels from another image into the buffer.
#include <algorithm>
#include <climits>

#include "imagebuffer/image_buffer.h"

namespace kiv::graphics::imagebuffer {
namespace {

void* object_arg(long ac, atom* av)
{
    return ac > 0 && av[0].a_type == atomtype_object ? atom_getobj(av) : nullptr;
}

// The w by h block at (sx, sy) of a ws by hs source, placed at (dx, dy) of a wd by hd buffer,
// cut to both; false when nothing is left.
bool cut_block(long wd, long hd, long ws, long hs, long& dx, long& dy, long& sx, long& sy, long& w, long& h)
{
    // Numbers past any image's int size cut the same; held there, the sums below cannot overflow.
    for (long* v : {&dx, &dy, &sx, &sy, &w, &h})
        *v = std::clamp<long>(*v, -INT_MAX, INT_MAX);
    w = w < 1 ? ws : w;
    h = h < 1 ? hs : h;
    sx = std::max(sx, 0L);
    sy = std::max(sy, 0L);
    if (dx > wd || dy > hd || sx > ws || sy > hs || dx + w <= 0 || dy + h <= 0)
        return false;
    if (dx < 0) {
        w += dx;
        sx -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        sy -= dy;
        dy = 0;
    }
    w = std::min({w, wd - dx, ws - sx});
    h = std::min({h, hd - dy, hs - sy});
    return w >= 1 && h >= 1;
}

int blend_factor(const Source& src, double amount)
{
    amount = std::clamp(amount, 0.0, 1.0);
    if (src.outside) {
        const int n = static_cast<int>(amount * 255);
        return n == 255 ? 256 : n;
    }
    return static_cast<int>(amount * 256);
}

}  // namespace

t_kiv_err image_copypixels(t_sketch_image* x, symbol* s, long ac, atom* av)
{
    Source src;
    if (!find_source(object_arg(ac, av), src))
        return 0;
    const bool blend = s == syms().blendpixels;
    const long first = blend ? 2 : 1;
    const double amount = blend ? arg_double(ac, av, 1, 1) : 1;
    long dx = arg_long(ac, av, first, 0), dy = arg_long(ac, av, first + 1, 0);
    long sx = arg_long(ac, av, first + 2, 0), sy = arg_long(ac, av, first + 3, 0);
    long w = arg_long(ac, av, first + 4, 0), h = arg_long(ac, av, first + 5, 0);

    PixelLock from(src.surface, false);
    BufferLock to(x);
    if (!from || !to)
        return -1;
    const long ws = src.fsaa ? src.width / 2 : src.width;
    const long hs = src.fsaa ? src.height / 2 : src.height;
    const Pixels& d = to.pixels();
    if (!cut_block(d.width, d.height, ws, hs, dx, dy, sx, sy, w, h))
        return 0;
    PixelRule rule = src.outside ? PixelRule::copy_outside : PixelRule::copy_image;
    if (blend)
        rule = src.outside ? PixelRule::blend_outside : PixelRule::blend_image;
    combine_block(d, from.pixels(), src.fsaa, rule, blend_factor(src, amount), dx, dy, sx, sy, w, h);
    return 0;
}

t_kiv_err image_copychannel(t_sketch_image* x, symbol* s, long ac, atom* av)
{
    Source src;
    if (!find_source(object_arg(ac, av), src))
        return -1;
    const bool blend = s == syms().blendchannel;
    const long first = blend ? 2 : 1;
    const auto k = blend ? static_cast<long>(arg_double(ac, av, 1, 1) * 256) : 256L;
    const int from_channel = channel_of(arg_sym(ac, av, first, syms().red));
    const int to_channel = channel_of(arg_sym(ac, av, first + 1, syms().red));
    const bool invert = arg_long(ac, av, first + 2, 0) != 0;
    if (from_channel < 0 || to_channel < 0)
        return -1;

    PixelLock from(src.surface, false);
    BufferLock to(x);
    if (!from || !to)
        return -1;
    const Pixels& d = to.pixels();
    const Pixels& sp = from.pixels();
    const long w = std::min(src.width, d.width);
    const long h = std::min(src.height, d.height);
    for (long y = 0; y < h; ++y)
        for (long i = 0; i < w; ++i) {
            long v = sp.at(i, y)[from_channel];
            v = invert ? 255 - v : v;
            unsigned char* c = d.at(i, y) + to_channel;
            // The amount is not clamped: the low 8 bits of an extrapolation are kept.
            *c = blend ? static_cast<unsigned char>(((v * k + *c * (256 - k)) >> 8) & 0xFF)
                       : static_cast<unsigned char>(v);
        }
    return 0;
}

}  // namespace kiv::graphics::imagebuffer
