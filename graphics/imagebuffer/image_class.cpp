// The "sketch_image" class: creation, the size attribute, the store and the shared helpers.
#include <climits>
#include <cstddef>

#include "classes/method_call.h"
#include "imagebuffer/image_buffer.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"

namespace kiv::graphics::imagebuffer {
namespace {

using kiv::objects::as_method;

// Registers the object class, makes and frees its instances, and holds the helpers its message
// handlers share. An instance is a width, a height and one surface that it owns; rebuild and adopt
// swap that surface, destroying the old one first. Creation either reads a source through
// fromobject or fromfile, or makes a blank store of the wanted size. sketch_image_init has to run
// before anything else, since it fills the class pointer and the symbols that the handlers compare
// against.
constexpr long kDefaultSize = 32;
kivclass* s_class = nullptr;
Syms s_syms{};

// A size argument of creation: values below 2 become 1.
long creation_size(t_atom_long v)
{
    return v < 2 ? 1 : v;
}

void read_creation_size(t_sketch_image* x, long ac, atom* av, long first)
{
    x->width = creation_size(arg_long(ac, av, first, x->width));
    // The width is already stored when it serves as the default here, so a lone number makes a
    // square: 64 gives 64 by 64, not 64 by 32.
    x->height = creation_size(arg_long(ac, av, first + 1, x->width));
}

void* image_new(symbol*, long ac, atom* av)
{
    auto* x = static_cast<t_sketch_image*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->width = kDefaultSize;
    x->height = kDefaultSize;
    // rebuild and adopt destroy whatever this field holds, so it is set before either can run.
    x->surface = nullptr;
    if (ac > 0 && (av[0].a_type == atomtype_object || av[0].a_type == atomtype_symbol)) {
        // Stored before the source is read, because fromobject falls back to a blank store of this
        // size when it ends up with no surface. A source that is read replaces both numbers.
        if (ac > 1)
            read_creation_size(x, ac, av, 1);
        if (av[0].a_type == atomtype_object)
            fromobject(x, atom_getobj(av));
        else
            fromfile(x, atom_getsym(av));
    } else {
        if (ac > 0)
            read_creation_size(x, ac, av, 0);
        rebuild(x);
    }
    return x;
}

void image_free(t_sketch_image* x)
{
    // Gives up only the buffer's own reference; a Source that still holds one keeps the surface
    // alive.
    jgraphics_surface_destroy(x->surface);
    x->surface = nullptr;
    object_obex_free(x);
}

// Sizes below 1 are refused; one value sets both.
t_kiv_err size_set(t_sketch_image* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return -1;
    const t_atom_long w = atom_getlong(av);
    const t_atom_long h = ac > 1 ? atom_getlong(av + 1) : w;
    if (w < 1 || h < 1)
        return -1;
    // Both numbers are checked before either is stored, so a refused size leaves the buffer as it
    // was.
    x->width = w;
    x->height = h;
    // The old pixels are neither kept nor scaled: the store is made anew, even when the size has
    // not changed.
    rebuild(x);
    return 0;
}

// Lends the surface without adding a reference. A caller that needs it across a rebuild or adopt
// must take its own.
t_jsurface* image_getsurface(t_sketch_image* x)
{
    return x->surface;
}

void make_syms()
{
    // The values meet the fields of Syms by position, so both lists must keep the same order.
    // gensym gives one pointer per text, which is why symbols can be compared with ==.
    s_syms = {gensym("sketch_image"), gensym("sketch"), gensym("fsaa"), gensym("blendpixels"),
              gensym("blendchannel"), gensym("red"), gensym("green"), gensym("blue"),
              gensym("alpha"), gensym("mgraphics"), gensym("mgraphics_pattern"),
              gensym("get_surface_private"), gensym("getsurface"), gensym("char"),
              gensym("lock"), gensym("getinfo"), gensym("setinfo"), gensym("getdata")};
}

void add_gimme(method m, const char* name)
{
    class_addmethod(s_class, m, name, atomtype_gimme, 0);
}

}  // namespace

const Syms& syms()
{
    return s_syms;
}

// The result is the channel's byte offset within a pixel. Callers must test for -1 before indexing
// with it.
int channel_of(symbol* name)
{
    if (name == s_syms.red)
        return red;
    if (name == s_syms.green)
        return green;
    if (name == s_syms.blue)
        return blue;
    if (name == s_syms.alpha)
        return alpha;
    return -1;
}

t_atom_long arg_long(long ac, atom* av, long index, t_atom_long dflt)
{
    t_atom_long v = dflt;
    atom_arg_getlong(&v, index, ac, av);
    return v;
}

double arg_double(long ac, atom* av, long index, double dflt)
{
    double v = dflt;
    atom_arg_getdouble(&v, index, ac, av);
    return v;
}

symbol* arg_sym(long ac, atom* av, long index, symbol* dflt)
{
    symbol* v = dflt;
    atom_arg_getsym(&v, index, ac, av);
    return v ? v : dflt;
}

unsigned char unit_to_byte(double v)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(v > 0))
        return 0;
    if (v > 1)
        v = 1;
    // The fraction is dropped: 0.5 gives 127.5 and is stored as 127.
    return static_cast<unsigned char>(v * 255);
}

// The caller owns the surface returned; null means an error was posted.
t_jsurface* new_store(long width, long height)
{
    t_jsurface* s = nullptr;
    // The surface call takes int, so where long is wider a larger size would be altered by the
    // cast. It is refused here and ends in the same error as a failed creation.
    if (width <= INT_MAX && height <= INT_MAX)
        s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    if (!s) {
        error("sketch_image: could not create image");
        return nullptr;
    }
    const unsigned char black[4] = {0, 0, 0, 255};
    if (PixelLock lock(s, true); lock)
        fill(lock.pixels(), black);
    return s;
}

// Width and height must be set first, as the new store takes its size from them. The old surface
// goes before the new one is made, so after a failure the buffer has none; code still reading the
// old one needs its own reference.
bool rebuild(t_sketch_image* x)
{
    jgraphics_surface_destroy(x->surface);
    x->surface = new_store(x->width, x->height);
    return x->surface != nullptr;
}

// Takes over the caller's reference, so the caller must not destroy the surface afterwards.
void adopt(t_sketch_image* x, t_jsurface* surface, long width, long height)
{
    jgraphics_surface_destroy(x->surface);
    x->surface = surface;
    x->width = width;
    x->height = height;
}

void fill(const Pixels& p, const unsigned char bgra[4])
{
    for (long y = 0; y < p.height; ++y)
        for (long i = 0; i < p.width; ++i) {
            unsigned char* px = p.at(i, y);
            for (int c = 0; c < 4; ++c)
                px[c] = bgra[c];
        }
}

void premultiply(const Pixels& p)
{
    for (long y = 0; y < p.height; ++y)
        for (long i = 0; i < p.width; ++i) {
            unsigned char* px = p.at(i, y);
            const int a = px[alpha];
            // Opaque pixels must be left out: the shift below divides by 256, not 255, and would
            // turn 255 into 254.
            if (a == 255)
                continue;
            // With alpha 128, a colour of 200 becomes (25600 + 127) >> 8 = 100. Nothing marks a
            // pixel as converted, so a second call scales it again.
            for (int c = 0; c < 3; ++c)
                px[c] = a == 0 ? 0 : static_cast<unsigned char>((px[c] * a + 127) >> 8);
        }
}

void unpremultiplied(const unsigned char* in, unsigned char* out)
{
    const int a = in[alpha];
    out[alpha] = static_cast<unsigned char>(a);
    // Alpha 0 has to leave here, before it is used as a divisor.
    if (a == 0 || a == 255) {
        for (int c = 0; c < 3; ++c)
            out[c] = in[c];
        return;
    }
    // This is 256 / a with 8 fraction bits: alpha 128 gives 512, and a colour of 100 becomes 51200
    // >> 8 = 200. A colour above its alpha would pass 255, as 200 does with 400, hence the limit
    // below.
    const int f = 65536 / a;
    for (int c = 0; c < 3; ++c) {
        const int v = (in[c] * f) >> 8;
        out[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
}

}  // namespace kiv::graphics::imagebuffer

extern "C" void sketch_image_init(void)
{
    using namespace kiv::graphics::imagebuffer;
    if (s_class)
        return;
    make_syms();
    s_class = class_new("sketch_image", as_method(&image_new), as_method(&image_free), sizeof(t_sketch_image),
                        nullptr, atomtype_gimme, 0);
    class_obexoffset_set(s_class, offsetof(t_sketch_image, obex));
    // The attribute covers two longs starting at width, so height must lie directly after it in
    // the struct. Writes go through size_set, which keeps the store in step with the numbers.
    class_addattr(s_class, attr_offset_array_new("size", gensym("long"), 2, 0, nullptr, as_method(&size_set), 0,
                                                 offsetof(t_sketch_image, width)));
    add_gimme(as_method(&image_read), "read");
    add_gimme(as_method(&image_setpixel), "setpixel");
    class_addmethod(s_class, as_method(&image_getpixel), "getpixel", atomtype_gimmeback, 0);
    add_gimme(as_method(&image_clear), "clear");
    add_gimme(as_method(&image_clearchannel), "clearchannel");
    add_gimme(as_method(&image_alphachroma), "alphachroma");
    // Both names reach one function, which looks at the message symbol to decide whether to read
    // an amount and blend.
    add_gimme(as_method(&image_copypixels), "blendpixels");
    add_gimme(as_method(&image_copypixels), "copypixels");
    add_gimme(as_method(&image_copychannel), "blendchannel");
    add_gimme(as_method(&image_copychannel), "copychannel");
    add_gimme(as_method(&image_flip), "flip");
    add_gimme(as_method(&image_adjustchannel), "adjustchannel");
    add_gimme(as_method(&image_swapxy), "swapxy");
    add_gimme(as_method(&image_scale), "scale");
    add_gimme(as_method(&image_fromnamedmatrix), "fromnamedmatrix");
    add_gimme(as_method(&image_tonamedmatrix), "tonamedmatrix");
    add_gimme(as_method(&image_premultiply), "premultiply");
    add_gimme(as_method(&image_unpremultiply), "unpremultiply");
    class_addmethod(s_class, as_method(&image_getsurface), "getsurface", atomtype_cant, 0);
    class_addmethod(s_class, as_method(&image_getsurface), "get_image_surface", atomtype_cant, 0);
    class_register(gensym("nobox"), s_class);
}
