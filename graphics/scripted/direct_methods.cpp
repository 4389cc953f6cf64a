// The drawing object's messages outside the table: queries that answer atoms, pattern and path
// wrappers, images, SVG, fonts and the owner box.
#include <initializer_list>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jfont.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"
#include "scripted/mgraphics_internal.h"

namespace kiv::graphics::scripted {
namespace {

using kiv::objects::as_method;

// Answers the numbers as a new atom array in the result atom.
t_kiv_err answer_floats(atom* rv, std::initializer_list<double> values)
{
    // The values keep their order, which is the order a script finds them in.
    std::vector<atom> out(values.size());
    std::size_t i = 0;
    for (double v : values)
        atom_setfloat(&out[i++], v);
    if (!rv)
        return -1;
    atom_setobj(rv, atomarray_new(static_cast<long>(out.size()), out.data()));
    return 0;
}

// Takes over o. A null o means that the wrapper could not be made; without a result atom nobody
// could receive the object, so it is freed here. Callers can therefore pass a new wrapper straight
// in and return the result.
t_kiv_err answer_object(atom* rv, object* o)
{
    if (!o)
        return -1;
    if (!rv) {
        object_free(o);
        return -1;
    }
    atom_setobj(rv, o);
    return 0;
}

t_kiv_err answer_sym(atom* rv, symbol* s)
{
    if (!rv)
        return -1;
    atom_setsym(rv, s);
    return 0;
}

void init(t_mgraphics* x)
{
    x->autosketch = 0;
    x->autopaint = 1;
}

// Answers the path as a wrapper object, so that a script can keep it and hand it to append_path
// later.
t_kiv_err copy_path(t_mgraphics* x, symbol*, long, atom*, atom* rv)
{
    if (!x->context)
        return -1;
    return answer_object(rv, path_wrap(jgraphics_copy_path(x->context)));
}

void append_path(t_mgraphics* x, symbol*, long ac, atom* av)
{
    // A missing or unsuitable argument gives a null wrapper, and the message is then ignored
    // without an error.
    auto* w = ac > 0 ? static_cast<PathWrapper*>(wrapper_arg(av, syms().mgraphics_path)) : nullptr;
    if (x->context && w && w->path)
        jgraphics_append_path(x->context, w->path);
}

t_kiv_err get_current_point(t_mgraphics* x, symbol*, long, atom*, atom* rv)
{
    if (!x->context)
        return -1;
    double px = 0;
    double py = 0;
    jgraphics_get_current_point(x->context, &px, &py);
    // Drawing messages in relative mode are mapped on the way in, so the answer is mapped back to
    // the units the script uses.
    if (relative(x))
        map_back_point(x, px, py);
    return answer_floats(rv, {px, py});
}

void select_font_face(t_mgraphics* x, symbol*, long ac, atom* av)
{
    if (!x->context || ac < 1)
        return;
    const Syms& y = syms();
    bool italic = false;
    bool bold = false;
    // Slant and weight are accepted in either order: "italic bold" and "bold italic" both set both
    // flags. Other words set nothing, and the third argument can add a flag but not clear one, so
    // "bold normal" stays bold.
    if (ac > 1) {
        symbol* s = atom_getsym(av + 1);
        italic = s == y.italic;
        bold = s == y.bold && !italic;
    }
    if (ac > 2) {
        symbol* s = atom_getsym(av + 2);
        if (s == y.italic)
            italic = true;
        else if (s == y.bold)
            bold = true;
    }
    jgraphics_select_font_face(x->context, atom_getsym(av)->name,
                               italic ? JGRAPHICS_FONT_SLANT_ITALIC : JGRAPHICS_FONT_SLANT_NORMAL,
                               bold ? JGRAPHICS_FONT_WEIGHT_BOLD : JGRAPHICS_FONT_WEIGHT_NORMAL);
}

t_kiv_err font_extents(t_mgraphics* x, symbol*, long, atom*, atom* rv)
{
    if (!x->context)
        return -1;
    t_jgraphics_font_extents e{};
    jgraphics_font_extents(x->context, &e);
    return answer_floats(rv, {e.ascent, e.descent, e.height});
}

// Just the first argument is measured, so text with spaces must arrive as one symbol. The answer
// is the width followed by the height.
t_kiv_err text_measure(t_mgraphics* x, symbol*, long ac, atom* av, atom* rv)
{
    if (!x->context || ac < 1)
        return -1;
    double w = 0;
    double h = 0;
    jgraphics_text_measure(x->context, atom_getsym(av)->name, &w, &h);
    return answer_floats(rv, {w, h});
}

t_kiv_err getfontlist(t_mgraphics* x, symbol*, long, atom*, atom* rv)
{
    // Tested before the list is fetched, so there is no array to free on this return.
    if (!rv)
        return -1;
    long count = 0;
    symbol** names = nullptr;
    const long err = jfont_getfontlist(&count, &names);
    if (err != 0)
        return err;
    // Having no fonts is reported on the object but still returns 0, with the result atom left as
    // it was.
    if (count == 0)
        object_error(&x->ob, "no fonts available");
    else {
        std::vector<atom> out(static_cast<std::size_t>(count));
        for (long i = 0; i < count; ++i)
            atom_setsym(&out[static_cast<std::size_t>(i)], names[i]);
        atom_setobj(rv, atomarray_new(count, out.data()));
    }
    // The array of names is ours to free, also when the count is zero; the symbols in it are not.
    sysmem_freeptr(names);
    return 0;
}

// Alpha has a fallback of 1, so three numbers make an opaque colour.
t_kiv_err pattern_create_rgba(t_mgraphics*, symbol*, long ac, atom* av, atom* rv)
{
    return answer_object(rv, pattern_wrap(jgraphics_pattern_create_rgba(
                                 finite_arg(ac, av, 0), finite_arg(ac, av, 1), finite_arg(ac, av, 2),
                                 finite_arg(ac, av, 3, 1))));
}

t_kiv_err pattern_create_for_surface(t_mgraphics*, symbol*, long ac, atom* av, atom* rv)
{
    // src lives until the end of this call. The pattern takes its own reference to the surface and
    // so can outlast it.
    ImageSource src(ac, av);
    if (!src.surface())
        return -1;
    return answer_object(rv, pattern_wrap(jgraphics_pattern_create_for_surface(src.surface())));
}

// The new gradient has no colour stops and paints nothing until some are added.
t_kiv_err pattern_create_linear(t_mgraphics*, symbol*, long ac, atom* av, atom* rv)
{
    return answer_object(rv, pattern_wrap(jgraphics_pattern_create_linear(
                                 finite_arg(ac, av, 0), finite_arg(ac, av, 1), finite_arg(ac, av, 2),
                                 finite_arg(ac, av, 3))));
}

// The arguments are the centre and radius of the first circle followed by those of the second: x0,
// y0, radius0, x1, y1, radius1.
t_kiv_err pattern_create_radial(t_mgraphics*, symbol*, long ac, atom* av, atom* rv)
{
    return answer_object(rv, pattern_wrap(jgraphics_pattern_create_radial(
                                 finite_arg(ac, av, 0), finite_arg(ac, av, 1), finite_arg(ac, av, 2),
                                 finite_arg(ac, av, 3), finite_arg(ac, av, 4), finite_arg(ac, av, 5))));
}

t_kiv_err get_matrix(t_mgraphics* x, symbol*, long, atom*, atom* rv)
{
    if (!x->context)
        return -1;
    t_jgraphics_matrix m{};
    jgraphics_get_matrix(x->context, &m);
    // In relative mode the height counts as 2 units, so the translation is converted from pixels:
    // with a height of 200, a shift of 50 becomes 0.5. The other four terms are ratios and stay as
    // they are.
    if (relative(x)) {
        const double k = 2 / static_cast<double>(x->height);
        m.x0 *= k;
        m.y0 *= k;
    }
    // The order is xx, yx, xy, yy, x0, y0, that is, column by column.
    return answer_floats(rv, {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0});
}

// Shared by both directions, which differ just in the convert function. In relative mode the point
// is mapped to the context's coordinates first and mapped back afterwards, so the script sees its
// own units on both sides. Fewer than two arguments are refused.
t_kiv_err convert_point(t_mgraphics* x, long ac, atom* av, atom* rv, void (*convert)(t_jgraphics*, double*, double*))
{
    if (!x->context || ac < 2)
        return -1;
    double px = finite_arg(ac, av, 0);
    double py = finite_arg(ac, av, 1);
    if (relative(x))
        map_point(x, px, py);
    convert(x->context, &px, &py);
    if (relative(x))
        map_back_point(x, px, py);
    return answer_floats(rv, {px, py});
}

t_kiv_err user_to_device(t_mgraphics* x, symbol*, long ac, atom* av, atom* rv)
{
    return convert_point(x, ac, av, rv, &jgraphics_user_to_device);
}

t_kiv_err device_to_user(t_mgraphics* x, symbol*, long ac, atom* av, atom* rv)
{
    return convert_point(x, ac, av, rv, &jgraphics_device_to_user);
}

// Returns a raw pointer instead of filling a result atom, so it is registered as atomtype_cant,
// which keeps it for calls from C and out of reach of typed messages.
t_jsurface* get_surface_private(t_mgraphics* x)
{
    return x->context ? jgraphics_get_target(x->context) : nullptr;
}

// The group is popped even when there is no result atom; answer_object then frees the wrapped
// pattern, and the context's groups stay balanced.
t_kiv_err pop_group(t_mgraphics* x, symbol*, long, atom*, atom* rv)
{
    if (!x->context)
        return -1;
    return answer_object(rv, pattern_wrap(jgraphics_pop_group(x->context)));
}

t_kiv_err get_line_cap(t_mgraphics* x, symbol*, long, atom*, atom* rv)
{
    const Syms& y = syms();
    // Without a context this answers the default, butt, where most queries here return an error.
    // get_line_join does the same with miter.
    const int cap = x->context ? jgraphics_get_line_cap(x->context) : JGRAPHICS_LINE_CAP_BUTT;
    return answer_sym(rv, cap == JGRAPHICS_LINE_CAP_ROUND ? y.round : cap == JGRAPHICS_LINE_CAP_SQUARE ? y.square : y.butt);
}

t_kiv_err get_line_join(t_mgraphics* x, symbol*, long, atom*, atom* rv)
{
    const Syms& y = syms();
    const int join = x->context ? jgraphics_get_line_join(x->context) : JGRAPHICS_LINE_JOIN_MITER;
    return answer_sym(rv, join == JGRAPHICS_LINE_JOIN_ROUND ? y.round : join == JGRAPHICS_LINE_JOIN_BEVEL ? y.bevel : y.miter);
}

// Answers a single float atom and not an array, so the result atom is checked here and not by a
// helper.
t_kiv_err get_line_width(t_mgraphics* x, symbol*, long, atom*, atom* rv)
{
    if (!x->context || !rv)
        return -1;
    atom_setfloat(rv, jgraphics_get_line_width(x->context));
    return 0;
}

// Source and destination rectangles from the numbers after the image.
void image_surface_draw(t_mgraphics* x, symbol*, long ac, atom* av)
{
    if (!x->context)
        return;
    ImageSource src(ac, av);
    if (!src.surface())
        return;
    // The image may take more than one argument, so the numbers are counted from the first one
    // after it.
    const long first = src.next();
    const long numbers = ac - first;
    const atom* n = av + first;
    // Without numbers the whole image is drawn at 0, 0 in its own size. Four to seven numbers give
    // one rectangle used for both source and destination: 10 20 30 40 draws that part of the image
    // at 10, 20 without scaling. With eight or more the second four are the destination. Left-over
    // numbers are ignored.
    t_rect source{0, 0, static_cast<double>(jgraphics_image_surface_get_width(src.surface())),
                  static_cast<double>(jgraphics_image_surface_get_height(src.surface()))};
    t_rect dest = source;
    if (numbers >= 4) {
        source = {finite_arg(numbers, n, 0), finite_arg(numbers, n, 1), finite_arg(numbers, n, 2),
                  finite_arg(numbers, n, 3)};
        dest = source;
    }
    if (numbers >= 8)
        dest = {finite_arg(numbers, n, 4), finite_arg(numbers, n, 5), finite_arg(numbers, n, 6),
                finite_arg(numbers, n, 7)};
    // The destination alone is mapped, as the source rectangle is in the image's own pixels.
    if (relative(x)) {
        map_point(x, dest.x, dest.y);
        dest.width = map_length(x, dest.width);
        dest.height = map_length(x, dest.height);
    }
    jgraphics_image_surface_draw(x->context, src.surface(), source, dest);
}

// Draws the image without source or destination rectangles; numbers after it have no effect.
void image_surface_draw_fast(t_mgraphics* x, symbol*, long ac, atom* av)
{
    if (!x->context)
        return;
    ImageSource src(ac, av);
    if (src.surface())
        jgraphics_image_surface_draw_fast(x->context, src.surface());
}

void svg_render(t_mgraphics* x, symbol*, long ac, atom* av)
{
    if (!x->context || ac < 1)
        return;
    t_rect r{};
    // A rectangle needs four numbers after the SVG, hence five arguments. Opacity is the sixth and
    // is read just when the rectangle is there; with fewer than five arguments the SVG is drawn
    // unfitted at full opacity.
    const bool fitted = ac >= 5;
    double opacity = 1;
    if (fitted) {
        r = {atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3), atom_getfloat(av + 4)};
        if (ac > 5)
            opacity = atom_getfloat(av + 5);
    }
    // A wrapper passed by the script is drawn and stays the script's own.
    if (auto* w = static_cast<SvgWrapper*>(wrapper_arg(av, syms().mgraphics_svg))) {
        svg_draw(w, x->context, fitted ? &r : nullptr, opacity);
        return;
    }
    // Anything else is taken as a description of an SVG to load from the first argument. That
    // object serves this one drawing and is freed below, so a script that draws often does better
    // to keep a wrapper.
    object* temp = svg_new_from(1, av);
    if (temp)
        svg_draw(reinterpret_cast<SvgWrapper*>(temp), x->context, fitted ? &r : nullptr, opacity);
    object_free(temp);
}

// Missing coordinates are reported to the user, while a missing context or result atom fails
// quietly. The answer is the integer 1 or 0.
t_kiv_err in_fill(t_mgraphics* x, symbol*, long ac, atom* av, atom* rv)
{
    if (ac < 2) {
        error("mgraphics: in_fill needs x and y args");
        return -1;
    }
    if (!x->context || !rv)
        return -1;
    double px = finite_arg(ac, av, 0);
    double py = finite_arg(ac, av, 1);
    if (relative(x))
        map_point(x, px, py);
    atom_setlong(rv, jgraphics_in_fill(x->context, px, py) ? 1 : 0);
    return 0;
}

// The extents are two corners, not a corner and a size, so both can be mapped back as points in
// relative mode.
t_kiv_err fill_extents(t_mgraphics* x, symbol*, long, atom*, atom* rv)
{
    if (!x->context)
        return -1;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    jgraphics_fill_extents(x->context, &x1, &y1, &x2, &y2);
    if (relative(x)) {
        map_back_point(x, x1, y1);
        map_back_point(x, x2, y2);
    }
    return answer_floats(rv, {x1, y1, x2, y2});
}

void redraw(t_mgraphics* x)
{
    if (x->owner)
        jbox_redraw(reinterpret_cast<t_jbox*>(x->owner));
}

// The owner's own painting into this context, for classes drawn without a patcher view of their
// own.
void parentpaint(t_mgraphics* x)
{
    // All three are needed: the owner supplies the paint method, the view is its argument, and the
    // context is what has to be protected around the call.
    if (!x->owner || !x->context || !x->view)
        return;
    kivclass* c = object_class(x->owner);
    if (!c || class_mess(c, syms().newpatcherview))
        return;
    messlist* paint = class_mess(c, syms().paint);
    // The owner's paint method may leave any source, transform or clip behind. Saving and
    // restoring around it keeps this context's state for the script that goes on drawing.
    jgraphics_save(x->context);
    if (paint && paint->method)
        kiv::objects::call_method_1(reinterpret_cast<method>(paint->method), x->owner, x->view);
    jgraphics_restore(x->context);
}

void clear_surface(t_mgraphics* x)
{
    // Applies to an object with its own surface and no owner; with an owner the message does
    // nothing. The clear covers the full width and height.
    if (!x->owner && x->surface)
        jgraphics_image_surface_clear(x->surface, 0, 0, static_cast<int>(x->width), static_cast<int>(x->height));
}

// Takes any function type, so that each method can be declared with its real parameters and
// converted to the generic method type in one place.
template <class F>
void add(kivclass* c, F f, const char* name, int type)
{
    class_addmethod(c, as_method(f), name, type, 0);
}

}  // namespace

// The type given with each name decides how the function is called, and the compiler cannot check
// it after the conversion. atomtype_gimmeback passes symbol, count, atoms and a result atom and
// expects an error code, atomtype_gimme leaves out the result atom, and atomtype_none passes the
// object alone. A changed signature therefore needs its type changed here too.
void direct_methods_add(kivclass* c)
{
    add(c, &init, "init", atomtype_none);
    add(c, &copy_path, "copy_path", atomtype_gimmeback);
    add(c, &append_path, "append_path", atomtype_gimme);
    add(c, &get_current_point, "get_current_point", atomtype_gimmeback);
    add(c, &select_font_face, "select_font_face", atomtype_gimme);
    add(c, &font_extents, "font_extents", atomtype_gimmeback);
    add(c, &text_measure, "text_measure", atomtype_gimmeback);
    add(c, &getfontlist, "getfontlist", atomtype_gimmeback);
    add(c, &pattern_create_rgba, "pattern_create_rgba", atomtype_gimmeback);
    add(c, &pattern_create_for_surface, "pattern_create_for_surface", atomtype_gimmeback);
    add(c, &pattern_create_linear, "pattern_create_linear", atomtype_gimmeback);
    add(c, &pattern_create_radial, "pattern_create_radial", atomtype_gimmeback);
    add(c, &get_matrix, "get_matrix", atomtype_gimmeback);
    add(c, &user_to_device, "user_to_device", atomtype_gimmeback);
    add(c, &device_to_user, "device_to_user", atomtype_gimmeback);
    add(c, &get_surface_private, "get_surface_private", atomtype_cant);
    add(c, &pop_group, "pop_group", atomtype_gimmeback);
    add(c, &get_line_cap, "get_line_cap", atomtype_gimmeback);
    add(c, &get_line_join, "get_line_join", atomtype_gimmeback);
    add(c, &get_line_width, "get_line_width", atomtype_gimmeback);
    add(c, &image_surface_draw, "image_surface_draw", atomtype_gimme);
    add(c, &image_surface_draw_fast, "image_surface_draw_fast", atomtype_gimme);
    add(c, &svg_render, "svg_render", atomtype_gimme);
    add(c, &in_fill, "in_fill", atomtype_gimmeback);
    add(c, &fill_extents, "fill_extents", atomtype_gimmeback);
    add(c, &redraw, "redraw", atomtype_none);
    add(c, &parentpaint, "parentpaint", atomtype_none);
    add(c, &clear_surface, "clear_surface", atomtype_none);
}

}  // namespace kiv::graphics::scripted
