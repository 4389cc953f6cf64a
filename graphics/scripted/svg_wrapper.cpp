// "mgraphics_svg": an SVG drawable loaded from markup or a file, with an optional colour map.
#include <cstddef>
#include <cstring>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/locatefile.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "scripted/mgraphics_internal.h"

namespace kiv::graphics::scripted {
namespace {

using kiv::objects::as_method;

// Room for a file name in load_file. The text belongs to a symbol or a string object, so the
// search is given a copy it may write to.
constexpr std::size_t kNameSize = 2048;
// Set by svg_initclass and read by svg_new, so the class set-up has to run before the first
// wrapper is made.
kivclass* s_svg_class = nullptr;

// The colour map goes with the drawable it was made for.
void drop_drawable(SvgWrapper* w)
{
    // Both pointers are cleared once their handles are released, so a load that fails afterwards
    // leaves an empty wrapper and not a stale handle.
    jsvg_remap_destroy(w->colormap);
    w->colormap = nullptr;
    jsvg_destroy(w->drawable);
    w->drawable = nullptr;
}

bool is_markup(const char* text)
{
    // The search covers the whole text, so a prolog or a comment before the root tag does not
    // matter. A closing tag counts as well, which catches a root written with a prefix. A name
    // such as icon.svg matches none of the three and is taken as a file.
    return std::strstr(text, "<svg") || std::strstr(text, "<SVG") || std::strstr(text, "</");
}

t_jsvg* load_file(const char* text)
{
    char name[kNameSize];
    strncpy_zero(name, text, static_cast<long>(sizeof name));
    short folder = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &folder, &type, nullptr, 0) != 0) {
        error("could not locate svg file: %s", name);
        return nullptr;
    }
    t_jsvg* svg = jsvg_create_from_file(name, folder);
    if (!svg)
        error("could not create svg object for file: %s", name);
    return svg;
}

// The answer ok tells of this call, while loaded tells what the wrapper holds. A call without
// arguments answers 0 and returns -1, yet an earlier drawable stays and loaded stays 1.
t_kiv_err setsvg(SvgWrapper* w, symbol*, long ac, atom* av, atom* rv)
{
    long ok = 0;
    if (ac > 0 && av) {
        const char* text = "";
        if (auto* s = static_cast<t_string*>(wrapper_arg(av, gensym("string"))))
            text = string_getptr(s);
        else if (av[0].a_type == atomtype_symbol)
            text = atom_getsym(av)->name;
        // The old drawable goes before the new one is tried, so after a failed load nothing is
        // drawn instead of the previous image.
        drop_drawable(w);
        if (is_markup(text)) {
            w->drawable = jsvg_create_from_xmlstring(text);
            if (!w->drawable)
                error("could not create svg object from XML string");
        } else {
            w->drawable = load_file(text);
        }
        ok = w->drawable ? 1 : 0;
    }
    w->loaded = w->drawable ? 1 : 0;
    if (rv)
        atom_setlong(rv, ok);
    return ok ? 0 : -1;
}

// Takes two colours as red, green, blue and alpha: 1 0 0 1 0 0 1 1 maps opaque red to opaque blue.
// Fewer than eight arguments, or no drawable, and the message is ignored.
void mapcolor(SvgWrapper* w, symbol*, long ac, atom* av)
{
    if (ac < 8 || !w->drawable)
        return;
    // The map is made at the first pair and gathers the pairs of later calls, until mapreset or a
    // new load drops it.
    if (!w->colormap)
        w->colormap = jsvg_remap_create(w->drawable);
    t_jrgba from{atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    t_jrgba to{atom_getfloat(av + 4), atom_getfloat(av + 5), atom_getfloat(av + 6), atom_getfloat(av + 7)};
    jsvg_remap_addcolor(w->colormap, &from, &to);
}

void mapreset(SvgWrapper* w)
{
    jsvg_remap_destroy(w->colormap);
    w->colormap = nullptr;
}

// Two sizes for a caller without room, else as many as the caller has room for (at most two).
t_kiv_err size_get(SvgWrapper* w, void*, t_atom_long* ac, atom** av)
{
    double size[2] = {0, 0};
    if (w->drawable)
        jsvg_get_size(w->drawable, &size[0], &size[1]);
    if (!*ac || !*av) {
        // Both are cleared even when just one was zero, so that atom_alloc_array makes a new array
        // and does not take a leftover value for the caller's room.
        char alloc = 0;
        *ac = 0;
        *av = nullptr;
        if (atom_alloc_array(2, ac, av, &alloc) != 0)
            return -1;
    }
    atom_setfloat(*av, size[0]);
    if (*ac > 1)
        atom_setfloat(*av + 1, size[1]);
    return 0;
}

void* svg_new(symbol*, long ac, atom* av)
{
    auto* w = static_cast<SvgWrapper*>(object_alloc(s_svg_class));
    if (!w)
        return nullptr;
    // These must be set before setsvg runs, because it first releases whatever the fields hold.
    w->drawable = nullptr;
    w->loaded = 0;
    w->colormap = nullptr;
    // The result is not looked at: a wrapper whose load failed is still returned, with loaded at
    // 0, and can be given another "setsvg".
    if (ac > 0)
        setsvg(w, nullptr, ac, av, nullptr);
    return w;
}

void svg_free(SvgWrapper* w)
{
    drop_drawable(w);
    object_obex_free(w);
}

}  // namespace

object* svg_new_from(long ac, atom* av)
{
    return static_cast<object*>(svg_new(nullptr, ac, av));
}

void svg_draw(SvgWrapper* w, t_jgraphics* g, const t_rect* r, double opacity)
{
    if (!w->drawable)
        return;
    t_jsvg* drawable = w->drawable;
    t_jsvg* recoloured = nullptr;
    if (w->colormap) {
        // The map yields a separate recoloured drawable, used for this draw and destroyed at the
        // end. The wrapper's own drawable keeps its colours, and is drawn as it is when no
        // recoloured one comes back.
        jsvg_remap_perform(w->colormap, &recoloured);
        if (recoloured)
            drawable = recoloured;
    }
    if (r) {
        t_rect rect = *r;
        jgraphics_draw_jsvg(g, drawable, &rect, 0, opacity);
    } else {
        jsvg_render(drawable, g);
    }
    jsvg_destroy(recoloured);
}

// The method is looked up by its selector, so it must have been added to the class before this
// call. A selector that is not found is passed over.
void mark_atomex(kivclass* c, const char* selector)
{
    if (method_object* mo = class_getmethod_object(c, gensym(selector)))
        object_addattr_parse(mo, "atomex", gensym("long"), 0, "1");
}

void svg_initclass()
{
    s_svg_class = class_new("mgraphics_svg", as_method(&svg_new), as_method(&svg_free), sizeof(SvgWrapper), nullptr,
                        atomtype_gimme, 0);
    class_obexoffset_set(s_svg_class, offsetof(SvgWrapper, obex));
    class_addattr(s_svg_class, attr_offset_new("loaded", gensym("long"), 0, nullptr, nullptr,
                                           offsetof(SvgWrapper, loaded)));
    class_addattr(s_svg_class,
                  attr_offset_array_new("size", gensym("float"), 2, 0x202, as_method(&size_get), nullptr, 0, 0));
    class_addmethod(s_svg_class, as_method(&setsvg), "setsvg", atomtype_gimmeback, 0);
    class_addmethod(s_svg_class, as_method(&mapcolor), "mapcolor", atomtype_gimme, 0);
    class_addmethod(s_svg_class, as_method(&mapreset), "mapreset", atomtype_none, 0);
    class_register(syms().nobox, s_svg_class);
    mark_atomex(s_svg_class, "setsvg");
}

}  // namespace kiv::graphics::scripted
