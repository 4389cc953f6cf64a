// The RGBA image buffer: one 8-bit image in an ARGB surface, bytes blue, green, red, alpha.
#pragma once

#include "kiv/atom.h"
#include "kiv/jgraphics.h"
#include "kiv/object.h"
#include "kiv/sketch_image.h"

struct _sketch_image {
    object ob;
    void* obex;
    t_atom_long width;
    t_atom_long height;
    t_jsurface* surface;  // owned; null when it could not be made
};

namespace kiv::graphics::imagebuffer {

enum Channel { blue = 0, green = 1, red = 2, alpha = 3 };

// Locked bytes of a surface: rows of stride bytes, four bytes a pixel.
struct Pixels {
    unsigned char* data = nullptr;
    long stride = 0;
    long width = 0;
    long height = 0;

    unsigned char* at(long x, long y) const { return data + y * stride + x * 4; }
};

// Holds a surface's pixels for as long as it lives; empty without a surface, or when the
// pixels are not four bytes wide.
class PixelLock {
public:
    PixelLock(t_jsurface* surface, bool writing);
    ~PixelLock();
    PixelLock(const PixelLock&) = delete;
    PixelLock& operator=(const PixelLock&) = delete;

    explicit operator bool() const { return pixels_.data != nullptr; }
    const Pixels& pixels() const { return pixels_; }

protected:
    Pixels pixels_;

private:
    t_jsurface* surface_ = nullptr;
    bool writing_ = false;
};

// The buffer's pixels at its recorded size (cut to the store); empty without a store.
class BufferLock : public PixelLock {
public:
    explicit BufferLock(t_sketch_image* x);
};

// Symbols made once at set-up.
struct Syms {
    symbol* sketch_image;
    symbol* sketch;
    symbol* fsaa;
    symbol* blendpixels;
    symbol* blendchannel;
    symbol* red;
    symbol* green;
    symbol* blue;
    symbol* alpha;
    symbol* mgraphics;
    symbol* mgraphics_pattern;
    symbol* get_surface_private;
    symbol* getsurface;
    symbol* chr;
    symbol* lock;
    symbol* getinfo;
    symbol* setinfo;
    symbol* getdata;
};
const Syms& syms();

// Byte position of a channel name; -1 for another name.
int channel_of(symbol* name);

// Message arguments with their defaults.
t_atom_long arg_long(long ac, atom* av, long index, t_atom_long dflt);
double arg_double(long ac, atom* av, long index, double dflt);
symbol* arg_sym(long ac, atom* av, long index, symbol* dflt);

// A value clamped to [0, 1] (NaN to 0) as a byte: times 255, truncated.
unsigned char unit_to_byte(double v);

// A new opaque black ARGB surface of the size, or null (error posted).
t_jsurface* new_store(long width, long height);
// Replaces the store by an opaque black one of the recorded size; false (no store, error
// posted) when none can be made.
bool rebuild(t_sketch_image* x);
// Takes the surface as the store (its reference) with its size; the old store is released.
void adopt(t_sketch_image* x, t_jsurface* surface, long width, long height);
// Every pixel set to the colour of bytes blue, green, red, alpha.
void fill(const Pixels& p, const unsigned char bgra[4]);
void premultiply(const Pixels& p);
// One pixel's colour bytes divided by its alpha (alpha 0 and 255 unchanged).
void unpremultiplied(const unsigned char* in, unsigned char* out);

// A second image named by an object: a buffer, or an outside drawing ("sketch") object whose
// surface may be drawn at twice the resolution.
struct Source {
    t_jsurface* surface = nullptr;  // one reference held
    long width = 0;                 // pixel size available
    long height = 0;
    bool outside = false;  // a "sketch": opaque, never its alpha
    bool fsaa = false;

    Source() = default;
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
};
// Fills the source from the object; false when it is no image.
bool find_source(void* obj, Source& out);

// The pixel copy of one w by h block; the block lies inside both images (logical source
// coordinates), an fsaa source averaging 2 by 2 pixels.
enum class PixelRule { copy_image, copy_outside, copy_all, blend_image, blend_outside };
void combine_block(const Pixels& dst, const Pixels& src, bool fsaa, PixelRule rule, int q, long dx, long dy,
                   long sx, long sy, long w, long h);

// The surface of another object: "getsurface" or the private drawing surface.
t_jsurface* surface_of(void* obj, symbol* selector);

// Methods, by file.
t_kiv_err fromobject(t_sketch_image* x, void* obj);
t_kiv_err fromfile(t_sketch_image* x, symbol* name);
t_kiv_err image_read(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_setpixel(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_getpixel(t_sketch_image* x, symbol* s, long ac, atom* av, atom* rv);
t_kiv_err image_clear(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_clearchannel(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_premultiply(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_unpremultiply(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_copypixels(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_copychannel(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_adjustchannel(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_alphachroma(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_flip(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_swapxy(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_scale(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_fromnamedmatrix(t_sketch_image* x, symbol* s, long ac, atom* av);
t_kiv_err image_tonamedmatrix(t_sketch_image* x, symbol* s, long ac, atom* av);

}  // namespace kiv::graphics::imagebuffer
