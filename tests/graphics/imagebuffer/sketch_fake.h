// A stand-in for the outside drawing object "sketch": it answers "getsurface" and has the
// attribute "fsaa".
#pragma once

#include <cstddef>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jgraphics.h"
#include "kiv/obex.h"

namespace kiv::test {

struct SketchFake {
    object ob;
    void* obex;
    t_jsurface* surface;
    t_atom_long fsaa;
};

inline t_jsurface* sketch_fake_getsurface(SketchFake* x)
{
    return x->surface;
}

inline void sketch_fake_free(SketchFake* x)
{
    jgraphics_surface_destroy(x->surface);
    object_obex_free(x);
}

// A new "sketch" over a surface of the size (its pixels transparent black).
inline SketchFake* sketch_fake_new(int width, int height, bool fsaa)
{
    static kivclass* c = [] {
        using kiv::objects::as_method;
        kivclass* k = class_new("sketch", nullptr, as_method(&sketch_fake_free), sizeof(SketchFake), nullptr, 0);
        class_obexoffset_set(k, offsetof(SketchFake, obex));
        class_addattr(k, attr_offset_new("fsaa", gensym("long"), 0, nullptr, nullptr, offsetof(SketchFake, fsaa)));
        class_addmethod(k, as_method(&sketch_fake_getsurface), "getsurface", atomtype_cant, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto* x = static_cast<SketchFake*>(object_alloc(c));
    x->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, width, height);
    x->fsaa = fsaa ? 1 : 0;
    return x;
}

}  // namespace kiv::test
