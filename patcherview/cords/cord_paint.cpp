// Cord painting: the painter registry keyed by outlet type, the choice of a cord's painter,
// the message cord, the built-in painters, the loose-end dot and the selection band.
#include <cmath>
#include <map>

#include "cords/cord_state.h"
#include "kiv/attr.h"
#include "kiv/jpatcherview.h"
#include "kiv/jpatchline_gui.h"
#include "kiv/jrgba.h"
#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::patcherview {
namespace {

// Draws cords through painters looked up by outlet type. Painters are registered first;
// jpatchline_initpaintmethod then stores a cord's type symbol in its state, and jpatchline_paint
// looks that symbol up in the registry at each drawing, falling back to the message cord. The
// painters draw from the cached path that cord_path.cpp builds, after stale copies are dropped.
// The loose-end dot and selection band go on top whichever painter ran.
struct PaintMethodEntry {
    t_jpatchline_paintfn paint;
    double a, b;
};

// The map is created at the first call, so painters can be registered however early that happens.
std::map<symbol*, PaintMethodEntry>& registry()
{
    static std::map<symbol*, PaintMethodEntry> r;
    return r;
}

// Reads the state without creating it, so asking about a plain cord allocates nothing. The entry
// pointer stays valid when other types are added, since map nodes do not move.
const PaintMethodEntry* painter_of(t_jpatchline* x)
{
    const CordState* st = cord_state_if(x);
    symbol* type = st ? st->painter : nullptr;
    if (!type)
        return nullptr;
    auto it = registry().find(type);
    return it == registry().end() ? nullptr : &it->second;
}

t_jgraphics* context_of(object* view)
{
    return view ? static_cast<t_jgraphics*>(patcherview_get_jgraphics(view)) : nullptr;
}

t_jrgba rgb255(int r, int g, int b)
{
    return {r / 255.0, g / 255.0, b / 255.0, 1};
}

t_jrgba own_or(t_jpatchline* x, const t_jrgba& fallback)
{
    return x->owncolor ? x->patchlinecolor : fallback;
}

// Leaves the path current in the context, so a caller can stroke it again with dashes without
// appending it twice.
void stroke_path(t_jgraphics* g, t_jpath* path)
{
    jgraphics_append_path(g, path);
    jgraphics_stroke_preserve(g);
}

// Dashes of the contrasting shade over a solid body (signal and multichannel cords).
void paint_signal_body(t_jpatchline* x, t_jgraphics* g, const t_jrgba& c, double width)
{
    t_jpath* path = jpatchline_getpath(x);
    if (!path)
        return;
    // Must hold the 32 entries that jpatchline_signaldashes writes for a nonzero phase.
    double dashes[32];
    const int n = jpatchline_signaldashes(cord_state(x).probePhase, dashes);
    jgraphics_set_line_width(g, width);
    jgraphics_set_source_jrgba(g, &c);
    stroke_path(g, path);
    t_jrgba contrast{};
    jgraphics_jrgba_contrasting(&contrast, &c, 0.75);
    // The second stroke reuses the path kept by stroke_path, so the dashes lie exactly over the
    // solid body.
    jgraphics_set_dash(g, dashes, n, 0);
    jgraphics_set_source_jrgba(g, &contrast);
    jgraphics_stroke(g);
    // The context is shared with whatever is drawn next, so the dash pattern is taken off again.
    jgraphics_set_dash(g, nullptr, 0, 0);
}

void stroke_outline(t_jgraphics* g, t_jpath* outline, double width, const t_jrgba& c)
{
    if (!outline)
        return;
    jgraphics_new_path(g);
    jgraphics_set_dash(g, nullptr, 0, 0);
    jgraphics_set_line_width(g, width);
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_append_path(g, outline);
    jgraphics_stroke(g);
}

void paint_signal(t_jpatchline* x, object* view, t_atom_long, t_atom_long)
{
    t_jgraphics* g = context_of(view);
    if (!g || !x->patcher)
        return;
    const CordParams cp = cord_params(x);
    paint_signal_body(x, g, own_or(x, x->patcher->default_sigplcolor), cp.body());
    if (cp.outline)
        stroke_outline(g, jpatchline_getstrokedpath(x), cp.rimWidth, rgb255(180, 180, 180));
}

void paint_multichannel(t_jpatchline* x, object* view, t_atom_long, t_atom_long)
{
    t_jgraphics* g = context_of(view);
    if (!g || !x->patcher)
        return;
    const CordParams cp = cord_params(x);
    paint_signal_body(x, g, own_or(x, x->patcher->default_multichannelplcolor), cp.body() + 1.5);
    t_jpath* path = jpatchline_getpath(x);
    if (!cp.outline || !path)
        return;
    // The body here is wider than the one the cached outline is made for, so a separate outline is
    // built at 1.5 times the body width. It belongs to this function and is destroyed after use.
    t_jpath* outline =
        jgraphics_path_createstroked(path, cp.body() * 1.5, JGRAPHICS_LINE_JOIN_MITER, JGRAPHICS_LINE_CAP_BUTT);
    stroke_outline(g, outline, cp.rimWidth, rgb255(180, 180, 180));
    jgraphics_path_destroy(outline);
}

// Matrix, texture and geometry cords: a contrasting body with (4, 2) dashes in the colour.
void paint_video(t_jpatchline* x, object* view, const t_jrgba& fallback)
{
    t_jgraphics* g = context_of(view);
    t_jpath* path = jpatchline_getpath(x);
    if (!g || !path)
        return;
    const CordParams cp = cord_params(x);
    const t_jrgba c = own_or(x, fallback);
    t_jrgba contrast{};
    jgraphics_jrgba_contrasting(&contrast, &c, 0.75);
    jgraphics_set_line_width(g, cp.body());
    // The roles are the reverse of a signal cord: the contrasting shade is the solid body and the
    // cord's colour makes the dashes.
    jgraphics_set_source_jrgba(g, &contrast);
    stroke_path(g, path);
    double dashes[2] = {4, 2};
    jgraphics_set_dash(g, dashes, 2, 0);
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_stroke(g);
    jgraphics_set_dash(g, nullptr, 0, 0);
    if (cp.outline)
        stroke_outline(g, jpatchline_getstrokedpath(x), cp.rimWidth, contrast);
}

void paint_matrix(t_jpatchline* x, object* view, t_atom_long, t_atom_long)
{
    if (x->patcher)
        paint_video(x, view, x->patcher->default_matrixplcolor);
}

void paint_texture(t_jpatchline* x, object* view, t_atom_long, t_atom_long)
{
    paint_video(x, view, rgb255(142, 198, 243));
}

void paint_geometry(t_jpatchline* x, object* view, t_atom_long, t_atom_long)
{
    paint_video(x, view, rgb255(240, 74, 90));
}

void paint_message(t_jpatchline* x, t_jgraphics* g)
{
    t_jrgba c{};
    jpatchline_getcolor(x, &c);
    const CordParams cp = cord_params(x);
    jgraphics_set_line_width(g, 1.0);
    jgraphics_set_source_jrgba(g, &c);
    // Without outlines a message cord is just a line of width 1; otherwise its stroked shape is
    // filled and then rimmed.
    if (!cp.outline) {
        stroke_path(g, jpatchline_getpath(x));
        jgraphics_new_path(g);
        return;
    }
    t_jpath* outline = jpatchline_getstrokedpath(x);
    if (!outline)
        return;
    jgraphics_append_path(g, outline);
    // The shape is kept after filling so that the rim stroke below follows the same edge.
    jgraphics_fill_preserve(g);
    t_jrgba rim{};
    jgraphics_jrgba_contrasting(&rim, &c, cp.rimContrast);
    jgraphics_set_line_width(g, cp.rimWidth);
    jgraphics_set_source_jrgba(g, &rim);
    jgraphics_stroke(g);
}

}  // namespace

// Compares the settings the path was built with against the current ones. While an animation runs
// the path is dropped at each call, because its shape depends on the progress. Freeing is enough,
// as the next jpatchline_getpath rebuilds it.
void drop_stale_cord_paths(t_jpatchline* x)
{
    if (!x->cachedpath)
        return;
    const CordState& st = cord_state(x);
    if (st.factor != cord_params(x).curveFactor || st.curved != curved_flag() || global_animation_running(nullptr) ||
        cord_animation(x))
        jpatchline_freepath(x);
}

}  // namespace kiv::patcherview

extern "C" {

void jpatchline_addpaintmethod(symbol* type, t_jpatchline_paintfn paint, double a, double b)
{
    if (!type)
        return;
    kiv::patcherview::registry()[type] = {paint, a, b};
}

symbol* jpatchline_gettype(t_jpatchline* x)
{
    if (!x)
        return nullptr;
    if (x->outlet)
        return outlet_gets2(x->outlet, nullptr, nullptr);
    return nullptr;
}

t_atom_long jpatchline_istype(t_jpatchline* x, symbol* type)
{
    return x && type && jpatchline_gettype(x) == type ? 1 : 0;
}

// Takes the outlet's type, or defpaintmethod when the outlet gives none. A type counts only if it
// is registered at this moment, so a painter added later reaches the cord only when this runs
// again. An existing state is updated even to null, which turns the cord back into a message cord.
void jpatchline_initpaintmethod(t_jpatchline* x)
{
    using namespace kiv::patcherview;
    if (!x)
        return;
    // A cord with no painter and no state yet keeps none: most cords are never drawn.
    symbol* type = jpatchline_gettype(x);
    if (!type)
        type = x->defpaintmethod;
    symbol* painter = type && type != gensym("") && registry().count(type) ? type : nullptr;
    if (painter || cord_state_if(x))
        cord_state(x).painter = painter;
}

symbol* jpatchline_getpainttype(t_jpatchline* x)
{
    const kiv::patcherview::CordState* st = x ? kiv::patcherview::cord_state_if(x) : nullptr;
    return st ? st->painter : nullptr;
}

// Judged by the paint function and not by the type's name: a type whose entry is replaced by
// another function no longer counts as signal.
t_atom_long jpatchline_issignaltype(t_jpatchline* x)
{
    using namespace kiv::patcherview;
    const PaintMethodEntry* e = x ? painter_of(x) : nullptr;
    return e && (e->paint == &paint_signal || e->paint == &paint_multichannel) ? 1 : 0;
}

t_atom_long jpatchline_ismultichannelsignal(t_jpatchline* x)
{
    using namespace kiv::patcherview;
    const PaintMethodEntry* e = x ? painter_of(x) : nullptr;
    return e && e->paint == &paint_multichannel ? 1 : 0;
}

// Fills the dash lengths and returns their number. Phase 0 gives even dashes of 4; other phases
// give 32 lengths that add up to 128, with the first and last sharing 8 between them. For k = 4, h
// is 0.25, so the first is 2, thirty are 4 and the last is 6.
int jpatchline_signaldashes(t_atom_long k, double* dashes)
{
    if (k == 0) {
        dashes[0] = dashes[1] = 4;
        return 2;
    }
    // Phase 16 would make the first dash zero long; 0.01 turns it into 0.08 and the last into
    // 7.92.
    double h = static_cast<double>(k % 16) / 16;
    if (h == 0)
        h = 0.01;
    dashes[0] = 8 * h;
    for (int i = 1; i <= 30; ++i)
        dashes[i] = 4;
    dashes[31] = 8 * (1 - h);
    return 32;
}

void jpatchline_setprobephase(t_jpatchline* x, t_atom_long phase)
{
    if (x)
        kiv::patcherview::cord_state(x).probePhase = phase & 31;
}

void jpatchline_paint(t_jpatchline* x, object* view, t_atom_long highlighted, t_atom_long hover)
{
    using namespace kiv::patcherview;
    t_jgraphics* g = context_of(view);
    if (!x || !g)
        return;
    // Has to come before the path is fetched, since jpatchline_getpath returns a cached path
    // without checking its age.
    drop_stale_cord_paths(x);
    t_jpath* path = jpatchline_getpath(x);
    if (!path)
        return;
    jgraphics_new_path(g);
    if (const PaintMethodEntry* e = painter_of(x); e && e->paint)
        e->paint(x, view, highlighted, hover);
    else
        paint_message(x, g);
    // Clears whatever the painter left in the context, so it cannot be filled together with the
    // dot.
    jgraphics_new_path(g);

    double px = 0, py = 0;
    bool dot = false;
    // Only a cord with exactly one box gets a dot, at the end that has none, and only if that
    // point can be found.
    if (x->box1 && !x->box2)
        dot = jpatchline_getendpoint(x, &px, &py) == 0;
    else if (x->box2 && !x->box1)
        dot = jpatchline_getstartpoint(x, &px, &py) == 0;
    if (dot) {
        const t_jrgba grey{0.7, 0.7, 0.7, 1};
        jgraphics_set_source_jrgba(g, &grey);
        jgraphics_ellipse(g, px - 3, py - 3, 6, 6);
        jgraphics_fill(g);
    }
    // The band is translucent, so the cord shows through, and it is left out while the cord is
    // being edited.
    if (highlighted && !x->editactive) {
        const t_jrgba band{0, 0.2, 0.8, 0.35};
        jgraphics_append_path(g, path);
        jgraphics_set_line_cap(g, JGRAPHICS_LINE_CAP_BUTT);
        jgraphics_set_line_width(g, 5.0);
        jgraphics_set_source_jrgba(g, &band);
        jgraphics_stroke(g);
    }
    jgraphics_new_path(g);
}

}

namespace kiv::patcherview {

// Has to run before cords choose their painters, because the choice checks the registry.
void register_builtin_painters()
{
    jpatchline_addpaintmethod(gensym("signal"), &paint_signal, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("zyt_matrix"), &paint_matrix, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("zyt_gl_texture"), &paint_texture, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("zyt_geometry"), &paint_geometry, 3.0, 3.0);
    jpatchline_addpaintmethod(gensym("multichannelsignal"), &paint_multichannel, 3.0, 3.0);
}

// True for the message cord and the built-in painters, which all draw from the cord's path; a
// painter registered from elsewhere may draw anything, so it answers false.
bool painted_along_path(t_jpatchline* x)
{
    const PaintMethodEntry* e = painter_of(x);
    return !e || e->paint == &paint_signal || e->paint == &paint_multichannel || e->paint == &paint_matrix ||
           e->paint == &paint_texture || e->paint == &paint_geometry;
}

// A cord's own colour wins, and it is also the answer when there is no patcher to hold defaults.
// Types other than the two signal kinds get theirs from jpatchline_getcolor.
t_jrgba paint_colour(t_jpatchline* x)
{
    if (x->owncolor || !x->patcher)
        return x->patchlinecolor;
    const PaintMethodEntry* e = painter_of(x);
    if (e && e->paint == &paint_multichannel)
        return x->patcher->default_multichannelplcolor;
    if (e && e->paint == &paint_signal)
        return x->patcher->default_sigplcolor;
    t_jrgba c{};
    jpatchline_getcolor(x, &c);
    return c;
}

}  // namespace kiv::patcherview
