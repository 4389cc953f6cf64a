// Single pixels, whole-image fills and the alpha conversions of the image buffer.
#include "imagebuffer/image_buffer.h"
#include "kiv/atomarray.h"

namespace kiv::graphics::imagebuffer {

// Answers the messages that load a file, read or write one pixel, fill the image or one channel,
// and convert alpha. Pixels are reached through a BufferLock, which limits the work to the part
// that the surface and the stated size share. Colours come as red, green, blue and alpha from 0 to
// 1 and are stored without being multiplied by alpha.
t_kiv_err image_read(t_sketch_image* x, symbol*, long ac, atom* av)
{
    symbol* name = arg_sym(ac, av, 0, nullptr);
    return name ? fromfile(x, name) : -1;
}

t_kiv_err image_setpixel(t_sketch_image* x, symbol*, long ac, atom* av)
{
    const t_atom_long px = arg_long(ac, av, 0, 0);
    const t_atom_long py = arg_long(ac, av, 1, 0);
    BufferLock lock(x);
    const Pixels& p = lock.pixels();
    if (!lock || px < 0 || py < 0 || px >= p.width || py >= p.height)
        return -1;
    unsigned char* d = p.at(px, py);
    d[red] = unit_to_byte(arg_double(ac, av, 2, 0));
    d[green] = unit_to_byte(arg_double(ac, av, 3, 0));
    d[blue] = unit_to_byte(arg_double(ac, av, 4, 0));
    // Alpha defaults to 1, so a message with three colour values writes an opaque pixel.
    d[alpha] = unit_to_byte(arg_double(ac, av, 5, 1));
    return 0;
}

t_kiv_err image_getpixel(t_sketch_image* x, symbol*, long ac, atom* av, atom* rv)
{
    const t_atom_long px = arg_long(ac, av, 0, 0);
    const t_atom_long py = arg_long(ac, av, 1, 0);
    // Opaque black is the answer for a position outside the image or a buffer that cannot be
    // locked.
    float rgba[4] = {0, 0, 0, 1};
    {
        // The block ends the lock before the result array is built.
        BufferLock lock(x);
        const Pixels& p = lock.pixels();
        if (lock && px >= 0 && py >= 0 && px < p.width && py < p.height) {
            const unsigned char* s = p.at(px, py);
            const int order[4] = {red, green, blue, alpha};
            for (int c = 0; c < 4; ++c)
                rgba[c] = static_cast<float>(s[order[c]]) / 255.0f;
        }
    }
    atom out[4];
    for (int c = 0; c < 4; ++c)
        atom_setfloat(out + c, rgba[c]);
    // The array is made only when there is somewhere to return it, so none is left without an
    // owner.
    if (rv)
        atom_setobj(rv, atomarray_new(4, out));
    return 0;
}

t_kiv_err image_clear(t_sketch_image* x, symbol*, long ac, atom* av)
{
    // Arguments are red first but bytes are blue first, hence the indices 2, 1, 0: a clear with 1
    // 0 0 stores 0, 0, 255, 255.
    const unsigned char bgra[4] = {unit_to_byte(arg_double(ac, av, 2, 0)), unit_to_byte(arg_double(ac, av, 1, 0)),
                                   unit_to_byte(arg_double(ac, av, 0, 0)), unit_to_byte(arg_double(ac, av, 3, 1))};
    if (BufferLock lock(x); lock)
        fill(lock.pixels(), bgra);
    return 0;
}

t_kiv_err image_clearchannel(t_sketch_image* x, symbol*, long ac, atom* av)
{
    const int channel = channel_of(arg_sym(ac, av, 0, syms().red));
    if (channel < 0)
        return -1;
    const unsigned char v = unit_to_byte(arg_double(ac, av, 1, 1));
    BufferLock lock(x);
    const Pixels& p = lock.pixels();
    for (long y = 0; y < p.height; ++y)
        for (long i = 0; i < p.width; ++i)
            p.at(i, y)[channel] = v;
    return 0;
}

t_kiv_err image_premultiply(t_sketch_image* x, symbol*, long, atom*)
{
    if (BufferLock lock(x); lock)
        premultiply(lock.pixels());
    return 0;
}

t_kiv_err image_unpremultiply(t_sketch_image* x, symbol*, long, atom*)
{
    // The conversion can run in place because unpremultiplied reads alpha, and then each colour,
    // before writing over it.
    BufferLock lock(x);
    const Pixels& p = lock.pixels();
    for (long y = 0; y < p.height; ++y)
        for (long i = 0; i < p.width; ++i)
            unpremultiplied(p.at(i, y), p.at(i, y));
    return 0;
}

}  // namespace kiv::graphics::imagebuffer
