// The "jgraphics_tester" box: a transform, a source pattern, a read image or SVG, a text and
// one selected drawing snippet, painted over the box; messages change each of them.
#include <strings.h>

#include <cmath>
#include <cstring>
#include <string>

#include "classes/method_call.h"
#include "devboxes/graphics_tester.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/devboxes.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/jaccess.h"
#include "kiv/jboxgeometry.h"
#include "kiv/jbridges.h"
#include "kiv/jdialog.h"
#include "kiv/jgraphics_image.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"

namespace kiv::controls::devboxes {
namespace {

using kiv::objects::as_method;

constexpr t_atom_ulong kTesterFlags = 329;
// Stays null until class registration succeeds, so it doubles as the once-only guard in
// tester_initclass and as the check that lets tester_new refuse to build a box without a class.
kivclass* s_tester_class = nullptr;

// Reads an optional argument by position. With two atoms, index 1 is read from the list and index
// 2 yields the given default, so callers never index past the end.
double number_or(long ac, atom* av, long i, double missing)
{
    return i < ac ? atom_getfloat(av + i) : missing;
}

void redraw(t_jgraphics_tester* x)
{
    jbox_redraw(&x->b);
}

// Destroys the owned pattern and clears the pointer, so a second call does nothing and painting
// skips the pattern step.
void drop_pattern(t_jgraphics_tester* x)
{
    if (x->pattern)
        jgraphics_pattern_destroy(x->pattern);
    x->pattern = nullptr;
}

// Builds the gradient afresh from the stored geometry and stop list, dropping the current pattern
// of whatever kind first. With fewer than two stops no pattern is left, but the geometry stays in
// the box, so the gradient appears once the second stop arrives.
void rebuild_gradient(t_jgraphics_tester* x)
{
    drop_pattern(x);
    if (x->stops->size() >= 2) {
        // Slots 2 and 5 hold the radii, so the linear form passes slots 0, 1, 3 and 4 only.
        const double* s = x->gradient;
        x->pattern = x->radial ? jgraphics_pattern_create_radial(s[0], s[1], s[2], s[3], s[4], s[5])
                               : jgraphics_pattern_create_linear(s[0], s[1], s[3], s[4]);
        for (const ColorStop& c : *x->stops)
            jgraphics_pattern_add_color_stop_rgba(x->pattern, c.offset, c.red, c.green, c.blue, c.alpha);
    }
    redraw(x);
}

// Only stores the number; the cursor is applied the next time the mouse enters the box.
void tester_setmouse(t_jgraphics_tester* x, t_atom_long choice)
{
    x->cursor = static_cast<long>(choice);
}

void tester_mouseenter(t_jgraphics_tester* x, object* view)
{
    // Negative values other than -2 match neither branch and leave the cursor untouched.
    if (x->cursor >= 0) {
        jmouse_setcursor(view, &x->b.b_ob, x->cursor);
    } else if (x->cursor == -2) {
        t_jsurface* s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 32, 32);
        t_jgraphics* g = jgraphics_create(s);
        // Radius 15 plus half of the one-pixel outline reaches 15.5 from the centre, which fits
        // the 32 by 32 surface without clipping.
        jgraphics_arc(g, 16, 16, 15, 0, 2 * M_PI);
        jgraphics_set_source_rgba(g, 0.8, 0.1, 0.1, 0.5);
        // Preserving the path lets the outline below trace the same circle; a plain fill would
        // clear it and leave nothing to stroke.
        jgraphics_fill_preserve(g);
        jgraphics_set_source_rgba(g, 0, 0, 0, 1);
        jgraphics_set_line_width(g, 1);
        jgraphics_stroke(g);
        jgraphics_destroy(g);
        // The hot spot (16, 16) is the centre of the circle.
        jmouse_setcursor_surface(view, &x->b.b_ob, s, 16, 16);
        jgraphics_surface_destroy(s);
    }
}

// Case is ignored and at least one character must precede the extension: "a.SVG" has length 5 and
// passes, while ".svg" alone does not.
bool ends_with_svg(const char* name)
{
    const std::size_t n = std::strlen(name);
    return n >= 5 && strcasecmp(name + n - 4, ".svg") == 0;
}

// Loads a file and selects the matching painter. Without an argument the user picks the file in a
// dialog. The old image or SVG is destroyed only after the new one has loaded, so a failed load
// keeps both the previous file and the current selection.
void tester_doread(t_jgraphics_tester* x, symbol*, short ac, atom* av)
{
    // The zeroed buffer matters: the copy below fills at most all but the last byte, so the name
    // stays terminated even when it is cut.
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    if (ac < 1 || !av) {
        if (jdialog_openfile(name, &path, nullptr, nullptr, 0) != 0)
            return;
    } else {
        const char* asked = atom_getsym(av)->name;
        if (std::strlen(asked) > 2048)
            return;
        std::strncpy(name, asked, sizeof name - 1);
        t_fourcc type = 0;
        if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
            return;
    }
    if (ends_with_svg(name)) {
        if (t_jsvg* svg = jsvg_create_from_file(name, path)) {
            if (x->svg)
                jsvg_destroy(x->svg);
            x->svg = svg;
            x->paintfn = kSvgPainter;
        }
    } else if (t_jsurface* image = jgraphics_image_surface_create_from_file(name, path)) {
        if (x->image)
            jgraphics_surface_destroy(x->image);
        x->image = image;
        x->paintfn = kImagePainter;
    }
    redraw(x);
}

// Deferring moves the dialog and the file loading to the main thread's low-priority queue, so the
// read finishes after this message has returned.
void tester_read(t_jgraphics_tester* x, symbol* s, long ac, atom* av)
{
    defer_low(x, as_method(&tester_doread), s, static_cast<short>(ac), av);
}

void tester_paint_method(t_jgraphics_tester* x, object* view)
{
    // The view supplies the context for this paint. Only the rectangle's width and height are
    // passed on; its position is not used.
    auto* g = static_cast<t_jgraphics*>(object_method(view, gensym("getjgraphics")));
    t_rect r{};
    if (!g || jbox_get_rect_for_view(&x->b.b_ob, view, &r) != 0)
        return;
    tester_paint(x, g, r.width, r.height);
}

// The box's transform and its pattern's transform take the same messages.
using Transform = t_jgraphics_matrix t_jgraphics_tester::*;

// The matrix is a template argument, so each instantiation is an ordinary function that can be
// registered under its own message name. Translate and scale work the same way and change the
// existing matrix, so repeated messages accumulate until an identity message resets it.
template <Transform M>
void tester_identity(t_jgraphics_tester* x)
{
    jgraphics_matrix_init_identity(&(x->*M));
    redraw(x);
}

template <Transform M>
void tester_translate(t_jgraphics_tester* x, double tx, double ty)
{
    jgraphics_matrix_translate(&(x->*M), tx, ty);
    redraw(x);
}

template <Transform M>
void tester_scale(t_jgraphics_tester* x, double sx, double sy)
{
    jgraphics_matrix_scale(&(x->*M), sx, sy);
    redraw(x);
}

// Rotation by degrees about (cx, cy); without an angle the matrix is left alone.
void rotate_about(t_jgraphics_matrix* m, long ac, atom* av)
{
    if (ac < 1)
        return;
    // Degrees become radians: 90 gives about 1.5708. With no centre given, cx and cy are 0 and
    // both translations have no effect.
    const double angle = atom_getfloat(av) * M_PI / 180.0;
    const double cx = number_or(ac, av, 1, 0), cy = number_or(ac, av, 2, 0);
    jgraphics_matrix_translate(m, -cx, -cy);
    jgraphics_matrix_rotate(m, angle);
    jgraphics_matrix_translate(m, cx, cy);
}

void tester_rotate(t_jgraphics_tester* x, symbol*, long ac, atom* av)
{
    rotate_about(&x->transform, ac, av);
    redraw(x);
}

// This message is typed as one float, so the value is wrapped in an atom to reuse rotate_about
// with its default centre of (0, 0).
void tester_patternrotate(t_jgraphics_tester* x, double degrees)
{
    atom a;
    atom_setfloat(&a, degrees);
    rotate_about(&x->patterntransform, 1, &a);
    redraw(x);
}

// Accepts either colour numbers or the words linear and radial followed by geometry. Colour stops
// are kept in a separate list, so they may be added before or after this message.
void tester_setpattern(t_jgraphics_tester* x, symbol*, long ac, atom* av)
{
    if (ac < 1 || !av)
        return;
    // The old pattern goes before the arguments are examined, so an unrecognised word leaves the
    // box with no pattern.
    drop_pattern(x);
    const long type = atom_gettype(av);
    if (type == atomtype_long || type == atomtype_float) {
        // Missing green and blue count as 0 and missing alpha as 1, so "1" alone gives opaque red.
        x->pattern = jgraphics_pattern_create_rgba(atom_getfloat(av), number_or(ac, av, 1, 0), number_or(ac, av, 2, 0),
                                                   number_or(ac, av, 3, 1));
    } else if (atom_getsym(av) == gensym("linear")) {
        // The four arguments x1, y1, x2, y2 are spread around the two radius slots, which are set
        // to 0.
        const double g[6] = {number_or(ac, av, 1, 0), number_or(ac, av, 2, 0), 0,
                             number_or(ac, av, 3, 0), number_or(ac, av, 4, 0), 0};
        std::memcpy(x->gradient, g, sizeof g);
        x->radial = 0;
        rebuild_gradient(x);
    } else if (atom_getsym(av) == gensym("radial")) {
        // Arguments follow the slot order, shifted by one for the leading word. A missing radius
        // becomes 1 and a missing coordinate 0.
        for (long i = 0; i < 6; ++i)
            x->gradient[i] = number_or(ac, av, i + 1, (i == 2 || i == 5) ? 1 : 0);
        x->radial = 1;
        rebuild_gradient(x);
    }
    redraw(x);
}

void tester_addcolorstop(t_jgraphics_tester* x, symbol*, long ac, atom* av)
{
    x->stops->push_back(ColorStop{number_or(ac, av, 0, 0), number_or(ac, av, 1, 0), number_or(ac, av, 2, 0),
                                  number_or(ac, av, 3, 0), number_or(ac, av, 4, 1)});
    rebuild_gradient(x);
}

// A gradient already built keeps the stops added to it, so emptying the list is not enough and the
// pattern is dropped too. A solid colour does not depend on the stops and survives.
void tester_clearcolorstops(t_jgraphics_tester* x)
{
    x->stops->clear();
    if (x->pattern) {
        const t_jgraphics_pattern_type t = jgraphics_pattern_get_type(x->pattern);
        if (t == JGRAPHICS_PATTERN_TYPE_LINEAR || t == JGRAPHICS_PATTERN_TYPE_RADIAL)
            drop_pattern(x);
    }
    redraw(x);
}

void tester_autoscale(t_jgraphics_tester* x, t_atom_long on)
{
    x->autoscale = static_cast<long>(on);
    redraw(x);
}

void tester_size(t_jgraphics_tester* x, t_atom_long w, t_atom_long h)
{
    t_size s{static_cast<double>(w), static_cast<double>(h)};
    jbox_set_size(&x->b.b_ob, &s);
}

template <int N>
void tester_param(t_jgraphics_tester* x, double v)
{
    x->params[N] = v;
    redraw(x);
}

// A null symbol is replaced by the empty one, so the text field is never set to null here.
void tester_settext(t_jgraphics_tester* x, symbol* text)
{
    x->text = text ? text : gensym("");
    redraw(x);
}

// Numbers outside 0 to 30 leave the selection as it is. The image and SVG painters, 31 and 32,
// therefore cannot be chosen this way.
void tester_int(t_jgraphics_tester* x, t_atom_long n)
{
    if (n >= 0 && n < kSnippetCount)
        x->paintfn = static_cast<long>(n);
    redraw(x);
}

void tester_paintmeth(t_jgraphics_tester* x, symbol* name)
{
    // gensym returns one shared symbol per string, so comparing pointers compares names. Any name
    // other than "rectangle" selects no snippet.
    x->paintfn = name == gensym("rectangle") ? 0 : -1;
    redraw(x);
}

void* tester_new(symbol*, long ac, atom* av)
{
    if (!s_tester_class)
        return nullptr;
    auto* x = static_cast<t_jgraphics_tester*>(object_alloc(s_tester_class));
    if (!x)
        return nullptr;
    if (jbox_new(&x->b, kTesterFlags, ac, av) != 0) {
        object_free(x);
        return nullptr;
    }
    x->b.b_firstin = &x->b.b_ob;
    // Zero is a valid cursor number and a valid snippet index, so both fields need -1 to mean
    // none.
    x->cursor = -1;
    x->paintfn = -1;
    jgraphics_matrix_init_identity(&x->transform);
    jgraphics_matrix_init_identity(&x->patterntransform);
    // object_alloc runs no C++ constructors, so the vector is held by pointer, created here and
    // deleted in tester_free.
    x->stops = new std::vector<ColorStop>;
    x->text = gensym("testing the textlayout stuff");
    // Comes after the fields are set, because from here on the box may be asked to paint itself.
    jbox_ready(&x->b);
    return x;
}

void tester_free(t_jgraphics_tester* x)
{
    jbox_free(&x->b);
    drop_pattern(x);
    if (x->image)
        jgraphics_surface_destroy(x->image);
    if (x->svg)
        jsvg_destroy(x->svg);
    delete x->stops;
    x->image = nullptr;
    x->svg = nullptr;
    x->stops = nullptr;
}

}  // namespace

void tester_paint(t_jgraphics_tester* x, t_jgraphics* g, double w, double h)
{
    // Works on a copy, so autoscaling never alters the stored transform and cannot build up over
    // repeated paints.
    t_jgraphics_matrix m = x->transform;
    if (x->autoscale) {
        t_jgraphics_matrix scale;
        // Maps the unit square onto the box. In a 200 by 100 box with an identity transform, (0.5,
        // 0.5) lands on (100, 50); the snippet is accordingly told below that its area is 1 by 1.
        jgraphics_matrix_init_scale(&scale, w, h);
        jgraphics_matrix_multiply(&m, &scale, &x->transform);
    }
    jgraphics_set_matrix(g, &m);
    if (x->pattern) {
        // The pattern matrix is applied at each paint, so messages that change it need only ask
        // for a redraw, and a rebuilt pattern picks it up as well.
        jgraphics_pattern_set_matrix(x->pattern, &x->patterntransform);
        jgraphics_set_source(g, x->pattern);
        jgraphics_paint(g);
    }
    if (Snippet paint = snippet_at(x->paintfn)) {
        // Resets the source to opaque black; otherwise a snippet that sets no colour would draw
        // with the pattern just painted.
        jgraphics_set_source_rgba(g, 0, 0, 0, 1);
        // Snippets receive only a context and a size, so the box is published for those that need
        // its file or text, and withdrawn as soon as the call returns.
        set_current_tester(x);
        if (x->autoscale)
            paint(g, 1, 1);
        else
            paint(g, w, h);
        set_current_tester(nullptr);
    }
}

void tester_initclass()
{
    if (s_tester_class)
        return;
    kivclass* c = class_new("jgraphics_tester", as_method(&tester_new), as_method(&tester_free),
                            sizeof(t_jgraphics_tester), nullptr, atomtype_gimme, 0);
    if (!c)
        return;
    jbox_initclass(c, 0x100000);
    // Messages with at most one argument type. Entries marked atomtype_cant are called by the host
    // and cannot be sent from a patcher.
    const struct {
        method m;
        const char* name;
        long type;
    } methods[] = {
        {as_method(&tester_setmouse), "setmouse", atomtype_long},
        {as_method(&tester_mouseenter), "mouseenter", atomtype_cant},
        {as_method(&tester_read), "read", atomtype_gimme},
        {as_method(&tester_paint_method), "paint", atomtype_cant},
        {as_method(&tester_identity<&t_jgraphics_tester::transform>), "identity", 0},
        {as_method(&tester_rotate), "rotate", atomtype_gimme},
        {as_method(&tester_identity<&t_jgraphics_tester::patterntransform>), "patternidentity", 0},
        {as_method(&tester_patternrotate), "patternrotate", atomtype_float},
        {as_method(&tester_setpattern), "setpattern", atomtype_gimme},
        {as_method(&tester_addcolorstop), "addcolorstop", atomtype_gimme},
        {as_method(&tester_clearcolorstops), "clearcolorstops", 0},
        {as_method(&tester_autoscale), "autoscale", atomtype_long},
        {as_method(&tester_param<0>), "param1", atomtype_float},
        {as_method(&tester_param<1>), "param2", atomtype_float},
        {as_method(&tester_param<2>), "param3", atomtype_float},
        {as_method(&tester_param<3>), "param4", atomtype_float},
        {as_method(&tester_settext), "settext", atomtype_symbol},
        {as_method(&tester_int), "int", atomtype_long},
        {as_method(&tester_paintmeth), "paintmeth", atomtype_symbol},
    };
    for (const auto& m : methods)
        class_addmethod(c, m.m, m.name, m.type, 0);
    // These take two floats and so need a second type in the registration call, which the table
    // above has no column for.
    const struct {
        method m;
        const char* name;
    } pairs[] = {
        {as_method(&tester_translate<&t_jgraphics_tester::transform>), "translate"},
        {as_method(&tester_scale<&t_jgraphics_tester::transform>), "scale"},
        {as_method(&tester_translate<&t_jgraphics_tester::patterntransform>), "patterntranslate"},
        {as_method(&tester_scale<&t_jgraphics_tester::patterntransform>), "patternscale"},
    };
    for (const auto& m : pairs)
        class_addmethod(c, m.m, m.name, atomtype_float, atomtype_float, 0);
    class_addmethod(c, as_method(&tester_size), "size", atomtype_long, atomtype_long, 0);
    // New boxes are 128 pixels square.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 128. 128.");
    // The class pointer is published only after registration succeeds. On failure the class is
    // freed and the pointer stays null, so a later call starts over.
    if (class_register(gensym("box"), c) != 0) {
        class_free(c);
        return;
    }
    s_tester_class = c;
}

}  // namespace kiv::controls::devboxes

// Entry point outside the namespace; repeated calls are harmless once the class is registered.
void jgraphics_tester_initclass()
{
    kiv::controls::devboxes::tester_initclass();
}
