// Reading the buffer from another object's image or from an image file, and the pixel rules
// shared with the pixel copies.
#include <algorithm>
#include <cstring>

#include "imagebuffer/image_buffer.h"
#include "kiv/attr.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/text.h"

namespace kiv::graphics::imagebuffer {
namespace {

// The pixel of the source at logical (x, y): itself, or its 2 by 2 block averaged.
void source_pixel(const Pixels& src, bool fsaa, long x, long y, unsigned char out[4])
{
    if (!fsaa) {
        std::memcpy(out, src.at(x, y), 4);
        return;
    }
    // Logical pixel (3, 5) is the average of columns 6 and 7 in rows 10 and 11.
    const unsigned char* a = src.at(2 * x, 2 * y);
    const unsigned char* b = src.at(2 * x + 1, 2 * y);
    const unsigned char* c = src.at(2 * x, 2 * y + 1);
    const unsigned char* d = src.at(2 * x + 1, 2 * y + 1);
    for (int k = 0; k < 4; ++k)
        out[k] = static_cast<unsigned char>((a[k] + b[k] + c[k] + d[k]) >> 2);
}

// The four bytes of every pixel of the surface, at its size; 0, or 0 with nothing done for a
// null surface or one whose pixels are not four bytes wide.
t_kiv_err copy_surface(t_sketch_image* x, t_jsurface* surface)
{
    if (!surface)
        return 0;
    // Held across the rebuild: the surface may be the buffer's own.
    jgraphics_surface_reference(surface);
    {
        PixelLock from(surface, false);
        if (from) {
            const Pixels& s = from.pixels();
            x->width = s.width;
            x->height = s.height;
            if (rebuild(x)) {
                BufferLock to(x);
                combine_block(to.pixels(), s, false, PixelRule::copy_all, 0, 0, 0, 0, 0, to.pixels().width,
                              to.pixels().height);
            }
        }
    }
    // Released after the inner block, so the read lock has already been undone on a living
    // surface.
    jgraphics_surface_destroy(surface);
    return 0;
}

t_kiv_err copy_outside(t_sketch_image* x, void* obj)
{
    Source src;
    if (!find_source(obj, src))
        return 0;
    PixelLock from(src.surface, false);
    if (!from)
        return 0;
    // A source with fsaa has two surface pixels per logical pixel each way, so 1280 becomes 640;
    // an odd last column or row is not read.
    const long w = src.fsaa ? src.width / 2 : src.width;
    const long h = src.fsaa ? src.height / 2 : src.height;
    x->width = w;
    x->height = h;
    if (rebuild(x)) {
        BufferLock to(x);
        const Pixels& d = to.pixels();
        combine_block(d, from.pixels(), src.fsaa, PixelRule::copy_all, 0, 0, 0, 0, 0, std::min(w, d.width),
                      std::min(h, d.height));
    }
    return 0;
}

}  // namespace

// Gives back the reference taken by find_source. A PixelLock declared after the Source is
// destroyed before it, so the unlock comes first.
Source::~Source()
{
    jgraphics_surface_destroy(surface);
}

// The surface is lent: find_source and copy_surface each add a reference before using it.
t_jsurface* surface_of(void* obj, symbol* selector)
{
    return static_cast<t_jsurface*>(object_method(obj, selector));
}

// Expects a fresh Source. An object of another class adds no surface to it, and the result is then
// false.
bool find_source(void* obj, Source& out)
{
    if (!obj || object_isnogood(obj))
        return false;
    symbol* cls = object_classname(obj);
    if (cls == syms().sketch_image) {
        auto* other = static_cast<t_sketch_image*>(obj);
        out.surface = jgraphics_surface_reference(other->surface);
        // The stated size can differ from the surface's, so it is held within the surface to keep
        // readers inside its pixels.
        out.width = std::clamp<long>(other->width, 0, jgraphics_image_surface_get_width(other->surface));
        out.height = std::clamp<long>(other->height, 0, jgraphics_image_surface_get_height(other->surface));
    } else if (cls == syms().sketch) {
        out.surface = jgraphics_surface_reference(surface_of(obj, syms().getsurface));
        out.width = jgraphics_image_surface_get_width(out.surface);
        out.height = jgraphics_image_surface_get_height(out.surface);
        // Makes the callers pick the rules that disregard the source's alpha.
        out.outside = true;
        // Width and height stay in surface pixels; copy_outside and image_copypixels do the
        // halving.
        out.fsaa = object_attr_getlong(obj, syms().fsaa) != 0;
    }
    return out.surface != nullptr;
}

// Nothing is checked against the edges here, so callers must pass a block that is already cut to
// both images. Source positions are logical ones, and q runs from 0 to 256, where 256 replaces the
// colour fully; the copy rules do not read it.
void combine_block(const Pixels& dst, const Pixels& src, bool fsaa, PixelRule rule, int q, long dx, long dy,
                   long sx, long sy, long w, long h)
{
    unsigned char s[4];
    for (long j = 0; j < h; ++j)
        for (long i = 0; i < w; ++i) {
            source_pixel(src, fsaa, sx + i, sy + j, s);
            unsigned char* d = dst.at(dx + i, dy + j);
            switch (rule) {
            case PixelRule::copy_all:
            case PixelRule::copy_image:
                std::memcpy(d, s, 4);
                break;
            case PixelRule::copy_outside:
                std::memcpy(d, s, 3);
                d[alpha] = 255;
                break;
            case PixelRule::blend_image: {
                // Amount and alpha are combined into one weight: 128 and 128 give 16384 >> 8 = 64.
                int qa = (q * s[alpha]) >> 8;
                // Full amount with opaque alpha gives 65280 >> 8 = 255, which would leave a trace
                // of the old colour; 256 removes it.
                qa = qa == 255 ? 256 : qa;
                // With weight 64, 200 over 100 gives (12800 + 19200) >> 8 = 125. The target's
                // alpha is not changed.
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<unsigned char>((s[c] * qa + d[c] * (256 - qa)) >> 8);
                break;
            }
            case PixelRule::blend_outside:
                for (int c = 0; c < 3; ++c)
                    d[c] = static_cast<unsigned char>((s[c] * q + d[c] * (256 - q)) >> 8);
                break;
            }
        }
}

t_kiv_err fromobject(t_sketch_image* x, void* obj)
{
    t_kiv_err result = 0;
    symbol* cls = obj && !object_isnogood(obj) ? object_classname(obj) : nullptr;
    if (cls == syms().sketch_image)
        result = copy_surface(x, surface_of(obj, syms().getsurface));
    else if (cls && (cls == syms().mgraphics || cls == syms().mgraphics_pattern))
        result = copy_surface(x, surface_of(obj, syms().get_surface_private));
    else if (cls == syms().sketch)
        result = copy_outside(x, obj);
    // Without any surface the buffer still gets a blank store of its current size, and the caller
    // is told of the failure.
    if (!x->surface) {
        rebuild(x);
        return -1;
    }
    return result;
}

t_kiv_err fromfile(t_sketch_image* x, symbol* name)
{
    // The search can rewrite the name it is given, so it works on a copy and not on the symbol's
    // shared text.
    char filename[MAX_FILENAME_CHARS];
    strncpy_zero(filename, name->name, sizeof filename);
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(filename, &path, &type, nullptr, 0) != 0) {
        error("sketch_image: can't find file %s", name->name);
        return -1;
    }
    t_jsurface* surface = jgraphics_image_surface_create_from_file(filename, path);
    // The buffer has not been touched yet, so a file that cannot be loaded leaves the present
    // image in place.
    if (!surface)
        return -1;
    // The new surface's only reference passes to the buffer, so it is not destroyed here.
    adopt(x, surface, jgraphics_image_surface_get_width(surface), jgraphics_image_surface_get_height(surface));
    return 0;
}

}  // namespace kiv::graphics::imagebuffer
