// The "mgraphics" class: creation in attached or standalone mode, the attributes, relative
// coordinates and the set-up of all four classes.
#include <cmath>
#include <cstddef>

#include "classes/method_call.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/obex.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "scripted/mgraphics_internal.h"

namespace kiv::graphics::scripted {
namespace {

using kiv::objects::as_method;

// Side in pixels of a standalone surface created without arguments.
constexpr long kDefaultSide = 64;
kivclass* s_class = nullptr;
Syms s_syms{};

// Raises zero and negative sizes to 1, so the surface request has at least one pixel per side.
long creation_side(t_atom_long v)
{
    return v < 2 ? 1 : static_cast<long>(v);
}

// A standalone surface and its context; the size is refused above the largest side.
void make_standalone(t_mgraphics* x, t_atom_long w, t_atom_long h)
{
    // Compared at full width, before the casts to int below could cut a large value down.
    if (w > kMaxSurfaceSide || h > kMaxSurfaceSide) {
        error("mgraphics: could not create image of size %lld by %lld", static_cast<long long>(w),
              static_cast<long long>(h));
        // On either failure the object still exists with a null context and a size of 0 by 0, and
        // drawing messages are then refused by the dispatcher.
        return;
    }
    x->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    if (!x->surface) {
        error("mgraphics: could not create image of size %lld by %lld", static_cast<long long>(w),
              static_cast<long long>(h));
        return;
    }
    x->context = jgraphics_create(x->surface);
    // The recorded size is what relative coordinates are computed from, so it is set only once a
    // surface exists.
    x->width = w;
    x->height = h;
}

void* mgraphics_new(symbol*, long ac, atom* av)
{
    // Creation may come before the explicit set-up, so the class is made on demand.
    if (!s_class)
        mgraphics_initclass();
    auto* x = static_cast<t_mgraphics*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->autosketch = 1;
    x->autopaint = 0;
    x->autofill = 0;
    x->relative_coords = 0;
    x->context = nullptr;
    x->surface = nullptr;
    x->owner = nullptr;
    x->width = 0;
    x->height = 0;
    x->view = nullptr;
    // An object as first argument selects attached mode: no surface or context is made here, and
    // the context stays null until it is set elsewhere. A null object falls through to a
    // standalone surface of the default size.
    if (ac > 0 && av[0].a_type == atomtype_object && atom_getobj(av)) {
        x->owner = static_cast<object*>(atom_getobj(av));
        return x;
    }
    t_atom_long w = kDefaultSide;
    t_atom_long h = kDefaultSide;
    if (ac > 0 && av[0].a_type != atomtype_object) {
        w = creation_side(atom_getlong(av));
        // A single number gives a square: "100" makes 100 by 100, while "100 0" makes 100 by 1.
        h = ac > 1 ? creation_side(atom_getlong(av + 1)) : w;
    }
    make_standalone(x, w, h);
    return x;
}

void mgraphics_free(t_mgraphics* x)
{
    // Only a standalone object created its context and surface. With an owner they are borrowed,
    // and destroying them here would take them away from their holder.
    if (!x->owner) {
        jgraphics_destroy(x->context);
        jgraphics_surface_destroy(x->surface);
    }
    x->context = nullptr;
    x->surface = nullptr;
    object_obex_free(x);
}

// The owner box's text field "visible" value, 0 without one.
t_kiv_err textfieldvisible_get(t_mgraphics* x, void*, t_atom_long* ac, atom** av)
{
    object* field = x->owner ? jbox_get_textfield(x->owner) : nullptr;
    char alloc = 0;
    // Provides the atom for the result when the caller passed none; without it there is nowhere to
    // write the value.
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    atom_setlong(*av, field ? object_attr_getchar(field, s_syms.visible) : 0);
    return 0;
}

t_kiv_err textfieldvisible_set(t_mgraphics* x, void*, t_atom_long ac, atom* av)
{
    object* field = x->owner ? jbox_get_textfield(x->owner) : nullptr;
    // Without a text field or a value, the set is silently ignored and still reports success.
    if (!field || ac < 1 || !av)
        return 0;
    const t_atom_long v = atom_getlong(av);
    // Writes and redraws only on a real change, so setting the same value repeatedly, for instance
    // while painting, does not ask for more redraws.
    if (object_attr_getchar(field, s_syms.visible) != static_cast<char>(v)) {
        object_attr_setchar(field, s_syms.visible, static_cast<char>(v));
        jbox_redraw(reinterpret_cast<t_jbox*>(x->owner));
    }
    return 0;
}

// The attribute reads and writes the struct field at this offset directly, with no getter or
// setter, so the field must have the type the "long" attribute expects.
void add_long_attr(const char* name, std::size_t offset)
{
    class_addattr(s_class, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr, static_cast<t_atom_long>(offset)));
}

void make_syms()
{
    // Filled by position: the order must match the field order of Syms. A swap still compiles,
    // since the values are all symbols, but gives the wrong names.
    s_syms = {gensym("atomarray"), gensym("butt"), gensym("round"), gensym("square"), gensym("miter"),
              gensym("bevel"), gensym("normal"), gensym("bold"), gensym("italic"), gensym("none"),
              gensym("repeat"), gensym("reflect"), gensym("pad"), gensym("solid"), gensym("surface"),
              gensym("linear"), gensym("radial"), gensym("get_image_surface"), gensym("sketch_image"),
              gensym("mgraphics_pattern"), gensym("mgraphics_path"), gensym("mgraphics_svg"), gensym("vexlin"),
              gensym("zyt_matrix"), gensym("nobox"), gensym("paint"), gensym("newpatcherview"),
              gensym("visible")};
}

}  // namespace

// The fields are filled by make_syms, so the result is useful only after mgraphics_initclass.
const Syms& syms()
{
    return s_syms;
}

// The default applies only to a missing atom. An atom that is present but not a number gives 0,
// and so does an infinity or NaN.
double finite_arg(long ac, const atom* av, long index, double dflt)
{
    if (index >= ac || !av)
        return dflt;
    const atom* a = av + index;
    if (a->a_type != atomtype_long && a->a_type != atomtype_float)
        return 0;
    const double v = atom_getfloat(a);
    return std::isfinite(v) ? v : 0;
}

void* wrapper_arg(const atom* a, symbol* classname)
{
    if (!a || a->a_type != atomtype_object)
        return nullptr;
    void* o = a->a_w.w_obj;
    // The validity test comes before the class name is read, so a dead object is not asked for its
    // class.
    if (!o || object_isnogood(o) || object_classname(o) != classname)
        return nullptr;
    return o;
}

// A recorded height of 0 or less gives no mapping: numbers are taken as given.
bool relative(const t_mgraphics* x)
{
    return x->relative_coords && x->height > 0;
}

// Relative space puts the origin in the centre with y up, running from -1 to 1 over the height and
// from -w/h to w/h over the width. At 400 by 200, (0, 0) maps to (200, 100) and (-2, 1) to (0, 0).
// The height must not be 0.
void map_point(const t_mgraphics* x, double& px, double& py)
{
    const double w = static_cast<double>(x->width);
    const double h = static_cast<double>(x->height);
    px = (px + w / h) * h / 2;
    py = (1 - py) * h / 2;
}

double map_length(const t_mgraphics* x, double len)
{
    return len * static_cast<double>(x->height) / 2;
}

// Inverse of map_point: at 400 by 200, (200, 100) gives (0, 0) again.
void map_back_point(const t_mgraphics* x, double& px, double& py)
{
    const double w = static_cast<double>(x->width);
    const double h = static_cast<double>(x->height);
    px = 2 * px / h - w / h;
    py = 1 - 2 * py / h;
}

}  // namespace kiv::graphics::scripted

extern "C" void mgraphics_initclass(void)
{
    using namespace kiv::graphics::scripted;
    if (s_class)
        return;
    // Has to come first: class_register below already uses a symbol from the table.
    make_syms();
    s_class = class_new("mgraphics", as_method(&mgraphics_new), as_method(&mgraphics_free), sizeof(t_mgraphics),
                        nullptr, atomtype_gimme, 0);
    class_obexoffset_set(s_class, offsetof(t_mgraphics, obex));
    add_long_attr("autosketch", offsetof(t_mgraphics, autosketch));
    add_long_attr("autopaint", offsetof(t_mgraphics, autopaint));
    add_long_attr("autofill", offsetof(t_mgraphics, autofill));
    add_long_attr("relative_coords", offsetof(t_mgraphics, relative_coords));
    // Exposes two longs starting at width as one list, so height must stay directly after width in
    // the struct.
    class_addattr(s_class, attr_offset_array_new("size", gensym("long"), 2, 0, nullptr, nullptr, 0,
                                                 offsetof(t_mgraphics, width)));
    class_addattr(s_class, attr_offset_new("jgraphics", gensym("object"), 0x300, nullptr, nullptr,
                                           offsetof(t_mgraphics, context)));
    class_addattr(s_class, attr_offset_new("view", gensym("object"), 0x300, nullptr, nullptr,
                                           offsetof(t_mgraphics, view)));
    class_addattr(s_class, attribute_new("textfieldvisible", gensym("long"), 0, as_method(&textfieldvisible_get),
                                         as_method(&textfieldvisible_set)));
    // Fills the lookup table that the dispatcher needs before the class can receive a drawing
    // message.
    method_table_init();
    method_table_add_methods(s_class);
    direct_methods_add(s_class);
    class_register(s_syms.nobox, s_class);
    wrappers_initclass();
    svg_initclass();
}
