// The message table of the drawing object: each selector's drawing call, argument count,
// relative-coordinate rule and autofill flag, and the one dispatcher that runs them.
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "classes/method_call.h"
#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/jfont.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "scripted/mgraphics_internal.h"

namespace kiv::graphics::scripted {
namespace {

// Size of the number buffer in call_jgraphics_method. No entry's count may exceed it, since the
// dispatcher writes count values into that buffer without a further check.
constexpr int kMaxArgs = 6;

using DrawFn = void (*)(t_jgraphics*, const double*);
using Handler = void (*)(t_mgraphics*, symbol*, long, atom*);

// How numbers are read in relative mode.
enum class Rule { none, length, arc, ovalarc, points3, moves3, point, move, rect, rect_rounded, translation };

// An entry sets either draw or handler and leaves the other null. With draw, count is exactly how
// many numbers are read, and rule says how to convert them. With handler, count is only the
// minimum the message needs, the handler reads the atoms itself, and rule is not applied.
struct Entry {
    const char* name;
    DrawFn draw;
    Rule rule;
    Handler handler;
    int count;
    bool autofill;
};

// Spreads the array into separate arguments: for N = 2 the sequence is 0, 1 and the call becomes
// F(g, v[0], v[1]). For N = 0 it becomes F(g), and v is not read.
template <auto F, std::size_t... I>
void call_with(t_jgraphics* g, const double* v, std::index_sequence<I...>)
{
    F(g, v[I]...);
}

// Adapts a drawing call of N doubles to the table's shape.
template <auto F, std::size_t N>
void draw_n(t_jgraphics* g, const double* v)
{
    // F is a template argument, so each pair of F and N gives its own plain function, whose
    // address fits the DrawFn column.
    call_with<F>(g, v, std::make_index_sequence<N>{});
}

// Converts pairs of absolute coordinates in place; v must hold 2 * pairs doubles.
void map_points(const t_mgraphics* x, double* v, int pairs)
{
    for (int i = 0; i < pairs; ++i)
        map_point(x, v[2 * i], v[2 * i + 1]);
}

// Offsets have no origin to shift, so they are only scaled, and y is negated because relative y
// grows upwards. With height 200, the move (0.5, 0.5) becomes (50, -50).
void map_moves(const t_mgraphics* x, double* v, int pairs)
{
    for (int i = 0; i < pairs; ++i) {
        v[2 * i] = map_length(x, v[2 * i]);
        v[2 * i + 1] = -map_length(x, v[2 * i + 1]);
    }
}

// Scales count values starting at index first, with their sign kept. Values outside that range
// stay as they were, which is how angles pass through.
void map_lengths(const t_mgraphics* x, double* v, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        v[i] = map_length(x, v[i]);
}

// Rewrites v in place from relative to surface coordinates. The caller must have checked
// relative(x), because map_point divides by the height. The indexes touched by a rule must lie
// below the count of every entry that uses it.
void apply_rule(const t_mgraphics* x, Rule rule, double* v)
{
    switch (rule) {
    case Rule::none:
        break;
    case Rule::length:
        map_lengths(x, v, 0, 1);
        break;
    case Rule::arc:
        map_points(x, v, 1);
        // Only the radius at index 2 is a length; the two angles at 3 and 4 are passed on
        // unchanged.
        map_lengths(x, v, 2, 1);
        break;
    case Rule::ovalarc:
        map_points(x, v, 1);
        // Two radii at indexes 2 and 3 are scaled, and the angles at 4 and 5 are left alone.
        map_lengths(x, v, 2, 2);
        break;
    case Rule::points3:
        map_points(x, v, 3);
        break;
    case Rule::moves3:
        map_moves(x, v, 3);
        break;
    case Rule::point:
        map_points(x, v, 1);
        break;
    case Rule::move:
        map_moves(x, v, 1);
        break;
    case Rule::rect:
        map_points(x, v, 1);
        // The corner is a point, but width and height are plain lengths, so they get neither the
        // shift nor the y flip.
        map_lengths(x, v, 2, 2);
        break;
    case Rule::rect_rounded:
        map_points(x, v, 1);
        // Covers the width and height as well as the two corner sizes, indexes 2 to 5.
        map_lengths(x, v, 2, 4);
        break;
    case Rule::translation:
        // Unlike a move, a translation keeps the sign of y: at height 200, (0.5, 0.5) becomes (50,
        // 50).
        map_lengths(x, v, 0, 2);
        break;
    }
}

void show_text(t_mgraphics* x, symbol*, long, atom* av)
{
    jgraphics_show_text(x->context, atom_getsym(av)->name);
}

void text_path(t_mgraphics* x, symbol*, long, atom* av)
{
    jgraphics_text_path(x->context, atom_getsym(av)->name);
}

// Six matrix numbers from the identity; in relative mode the translation pair is scaled by H/2.
t_jgraphics_matrix matrix_args(const t_mgraphics* x, long ac, atom* av)
{
    double m[6] = {1, 0, 0, 1, 0, 0};
    // Slots without an atom keep their identity value. The dispatcher already demands six for both
    // matrix messages, so the bound matters only to a caller that passes fewer.
    for (long i = 0; i < ac && i < 6; ++i)
        m[i] = finite_arg(ac, av, i);
    if (relative(x)) {
        // The first four numbers are factors without a unit, so they are not scaled.
        m[4] = map_length(x, m[4]);
        m[5] = map_length(x, m[5]);
    }
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

void transform(t_mgraphics* x, symbol*, long ac, atom* av)
{
    // transform and set_matrix read their atoms the same way and differ only in the library call
    // that receives the matrix.
    const t_jgraphics_matrix m = matrix_args(x, ac, av);
    jgraphics_transform(x->context, &m);
}

void set_matrix(t_mgraphics* x, symbol*, long ac, atom* av)
{
    const t_jgraphics_matrix m = matrix_args(x, ac, av);
    jgraphics_set_matrix(x->context, &m);
}

void set_source(t_mgraphics* x, symbol*, long, atom* av)
{
    // wrapper_arg gives null for anything but a live pattern object. In that case, or when the
    // wrapper holds no pattern, the current source stays as it is and the dispatcher still returns
    // 0.
    auto* w = static_cast<PatternWrapper*>(wrapper_arg(av, syms().mgraphics_pattern));
    if (w && w->pattern)
        jgraphics_set_source(x->context, w->pattern);
}

void set_source_surface(t_mgraphics* x, symbol*, long ac, atom* av)
{
    // Must outlive the set_source_surface call below: its destructor releases the surface or frees
    // the temporary image it came from.
    ImageSource src(ac, av);
    if (!src.surface())
        return;
    // next() is the index of the first atom after the image name, so the offsets follow it:
    // "zyt_matrix foo 10 20" has next() 2 and gives dx 10, dy 20. Missing offsets count as 0, and
    // relative mode does not scale them.
    const double dx = src.next() < ac ? atom_getfloat(av + src.next()) : 0;
    const double dy = src.next() + 1 < ac ? atom_getfloat(av + src.next() + 1) : 0;
    jgraphics_set_source_surface(x->context, src.surface(), dx, dy);
}

void set_line_cap(t_mgraphics* x, symbol*, long, atom* av)
{
    symbol* s = atom_getsym(av);
    const Syms& y = syms();
    // Butt is the fallback, so "butt" and any unknown symbol give the same cap.
    jgraphics_set_line_cap(x->context, s == y.round    ? JGRAPHICS_LINE_CAP_ROUND
                                       : s == y.square ? JGRAPHICS_LINE_CAP_SQUARE
                                                       : JGRAPHICS_LINE_CAP_BUTT);
}

void set_line_join(t_mgraphics* x, symbol*, long, atom* av)
{
    symbol* s = atom_getsym(av);
    const Syms& y = syms();
    // As with the caps, "miter" needs no test of its own: whatever is not round or bevel ends up
    // there.
    jgraphics_set_line_join(x->context, s == y.round   ? JGRAPHICS_LINE_JOIN_ROUND
                                        : s == y.bevel ? JGRAPHICS_LINE_JOIN_BEVEL
                                                       : JGRAPHICS_LINE_JOIN_MITER);
}

void set_dash(t_mgraphics* x, symbol*, long ac, atom* av)
{
    double dashes[2] = {finite_arg(ac, av, 0), finite_arg(ac, av, 1)};
    // A pair of zeros turns dashing off by passing an empty pattern; "4 2" sets dashes of 4 with
    // gaps of 2. The lengths are not scaled in relative mode, whereas set_line_width is.
    if (dashes[0] == 0 && dashes[1] == 0)
        jgraphics_set_dash(x->context, nullptr, 0, 0);
    else
        jgraphics_set_dash(x->context, dashes, 2, 0);
}

// Passes n as the number of doubles the call takes. It must match the entry's count: a larger n
// would hand the call zeros for values that were not read.
#define KIV_DRAW(f, n) &draw_n<&f, n>

// The array size is fixed, so it has to change with the list: too small does not compile, while
// too large leaves trailing entries with a null name that the loops below would still use.
const std::array<Entry, 48> kEntries = {{
    {"new_path", KIV_DRAW(jgraphics_new_path, 0), Rule::none, nullptr, 0, false},
    {"close_path", KIV_DRAW(jgraphics_close_path, 0), Rule::none, nullptr, 0, false},
    {"path_roundcorners", KIV_DRAW(jgraphics_path_roundcorners, 1), Rule::length, nullptr, 1, false},
    {"arc", KIV_DRAW(jgraphics_arc, 5), Rule::arc, nullptr, 5, false},
    {"ovalarc", KIV_DRAW(jgraphics_ovalarc, 6), Rule::ovalarc, nullptr, 6, false},
    {"arc_negative", KIV_DRAW(jgraphics_arc_negative, 5), Rule::arc, nullptr, 5, false},
    {"curve_to", KIV_DRAW(jgraphics_curve_to, 6), Rule::points3, nullptr, 6, false},
    {"rel_curve_to", KIV_DRAW(jgraphics_rel_curve_to, 6), Rule::moves3, nullptr, 6, false},
    {"line_to", KIV_DRAW(jgraphics_line_to, 2), Rule::point, nullptr, 2, false},
    {"rel_line_to", KIV_DRAW(jgraphics_rel_line_to, 2), Rule::move, nullptr, 2, false},
    {"move_to", KIV_DRAW(jgraphics_move_to, 2), Rule::point, nullptr, 2, false},
    {"rel_move_to", KIV_DRAW(jgraphics_rel_move_to, 2), Rule::move, nullptr, 2, false},
    {"rectangle", KIV_DRAW(jgraphics_rectangle, 4), Rule::rect, nullptr, 4, true},
    {"rectangle_rounded", KIV_DRAW(jgraphics_rectangle_rounded, 6), Rule::rect_rounded, nullptr, 6, true},
    {"ellipse", KIV_DRAW(jgraphics_ellipse, 4), Rule::rect, nullptr, 4, true},
    {"set_font_size", KIV_DRAW(jgraphics_set_font_size, 1), Rule::none, nullptr, 1, false},
    {"show_text", nullptr, Rule::none, &show_text, 1, false},
    {"text_path", nullptr, Rule::none, &text_path, 1, false},
    {"translate", KIV_DRAW(jgraphics_translate, 2), Rule::translation, nullptr, 2, false},
    {"scale", KIV_DRAW(jgraphics_scale, 2), Rule::none, nullptr, 2, false},
    {"rotate", KIV_DRAW(jgraphics_rotate, 1), Rule::none, nullptr, 1, false},
    {"transform", nullptr, Rule::none, &transform, 6, false},
    {"set_matrix", nullptr, Rule::none, &set_matrix, 6, false},
    {"identity_matrix", KIV_DRAW(jgraphics_identity_matrix, 0), Rule::none, nullptr, 0, false},
    {"save", KIV_DRAW(jgraphics_save, 0), Rule::none, nullptr, 0, false},
    {"restore", KIV_DRAW(jgraphics_restore, 0), Rule::none, nullptr, 0, false},
    {"push_group", KIV_DRAW(jgraphics_push_group, 0), Rule::none, nullptr, 0, false},
    {"pop_group_to_source", KIV_DRAW(jgraphics_pop_group_to_source, 0), Rule::none, nullptr, 0, false},
    {"set_source_rgba", KIV_DRAW(jgraphics_set_source_rgba, 4), Rule::none, nullptr, 4, false},
    {"set_source_rgb", KIV_DRAW(jgraphics_set_source_rgb, 3), Rule::none, nullptr, 3, false},
    {"set_source", nullptr, Rule::none, &set_source, 1, false},
    {"set_source_surface", nullptr, Rule::none, &set_source_surface, 1, false},
    {"scale_source_rgba", KIV_DRAW(jgraphics_scale_source_rgba, 4), Rule::none, nullptr, 4, false},
    {"translate_source_rgba", KIV_DRAW(jgraphics_translate_source_rgba, 4), Rule::none, nullptr, 4, false},
    {"set_line_cap", nullptr, Rule::none, &set_line_cap, 1, false},
    {"set_line_join", nullptr, Rule::none, &set_line_join, 1, false},
    {"set_line_width", KIV_DRAW(jgraphics_set_line_width, 1), Rule::length, nullptr, 1, false},
    {"fill", KIV_DRAW(jgraphics_fill, 0), Rule::none, nullptr, 0, false},
    {"fill_preserve", KIV_DRAW(jgraphics_fill_preserve, 0), Rule::none, nullptr, 0, false},
    {"fill_with_alpha", KIV_DRAW(jgraphics_fill_with_alpha, 1), Rule::none, nullptr, 1, false},
    {"fill_preserve_with_alpha", KIV_DRAW(jgraphics_fill_preserve_with_alpha, 1), Rule::none, nullptr, 1, false},
    {"paint", KIV_DRAW(jgraphics_paint, 0), Rule::none, nullptr, 0, false},
    {"paint_with_alpha", KIV_DRAW(jgraphics_paint_with_alpha, 1), Rule::none, nullptr, 1, false},
    {"stroke", KIV_DRAW(jgraphics_stroke, 0), Rule::none, nullptr, 0, false},
    {"stroke_preserve", KIV_DRAW(jgraphics_stroke_preserve, 0), Rule::none, nullptr, 0, false},
    {"stroke_with_alpha", KIV_DRAW(jgraphics_stroke_with_alpha, 1), Rule::none, nullptr, 1, false},
    {"stroke_preserve_with_alpha", KIV_DRAW(jgraphics_stroke_preserve_with_alpha, 1), Rule::none, nullptr, 1,
     false},
    {"set_dash", nullptr, Rule::none, &set_dash, 2, false},
}};

#undef KIV_DRAW

// Maps a selector symbol to its Entry; null until method_table_init has run.
t_hashtab* s_methods = nullptr;

}  // namespace

void method_table_init()
{
    if (s_methods)
        return;
    // The table holds pointers into kEntries, which has static storage, so they stay valid for the
    // whole run. The const_cast only suits the store call; the dispatcher reads them back as
    // const.
    s_methods = hashtab_new(29);
    hashtab_flags(s_methods, HASHTAB_FLAG_DATA);
    for (const Entry& e : kEntries)
        hashtab_store(s_methods, gensym(e.name), const_cast<Entry*>(&e));
}

void method_table_add_methods(kivclass* c)
{
    // Each selector is bound to the same function with untyped arguments, so checking counts and
    // types is left to call_jgraphics_method, which finds the entry again from the selector
    // symbol.
    for (const Entry& e : kEntries)
        class_addmethod(c, kiv::objects::as_method(&call_jgraphics_method), e.name, atomtype_gimme, 0);
}

// Runs one message: looks up the entry, checks the argument count and then the context, draws, and
// fills if asked. Returns -1 after posting an error when a check fails, otherwise 0.
t_kiv_err call_jgraphics_method(t_mgraphics* x, symbol* s, long ac, atom* av)
{
    void* found = nullptr;
    // Past this test the lookup has succeeded, so the messages below can use s->name directly.
    if (!s_methods || hashtab_lookup(s_methods, s, &found) != 0 || !found) {
        error("mgraphics: %s is an unrecognized method", s ? s->name : "");
        return -1;
    }
    const Entry& e = *static_cast<const Entry*>(found);
    // Extra atoms are accepted; a draw entry simply ignores those beyond its count.
    if (ac < e.count) {
        error("mgraphics: not enough arguments for %s", s->name);
        return -1;
    }
    if (!x->context) {
        error("mgraphics: no jgraphics context");
        return -1;
    }
    if (e.handler) {
        if (ac > 0)
            e.handler(x, s, ac, av);
    } else if (e.draw) {
        // At most six numbers: kept on the stack, not allocated per message.
        double v[kMaxArgs] = {};
        // Atoms that are not numbers, and infinities or NaN, arrive as 0, so the drawing call gets
        // only finite input here.
        for (int i = 0; i < e.count; ++i)
            v[i] = finite_arg(ac, av, i);
        if (relative(x))
            apply_rule(x, e.rule, v);
        e.draw(x->context, v);
    }
    // Needs both the entry's flag and the object's attribute, and follows the draw so that the new
    // shape is already in the path.
    if (e.autofill && x->autofill)
        jgraphics_fill(x->context);
    return 0;
}

}  // namespace kiv::graphics::scripted
