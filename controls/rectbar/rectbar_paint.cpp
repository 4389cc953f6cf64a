// The rectbar's drawing: the background strip, the segments and the play triangle.
#include "kiv/jrgba.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "rectbar/rectbar.h"

namespace kiv::controls::rectbar {
namespace {

// The colour index of segment i: its state or the supplier's answer.
long colour_index(t_rectbar* x, long i)
{
    // The supplier gets the box's id and the segment's index, and its returned pointer is read as
    // a plain number. It decides the colour only: whether a segment that is not hovered is drawn
    // still depends on x->states.
    if (x->statesupplier)
        return reinterpret_cast<t_atom_long>(object_method(x->statesupplier, gensym("getstate"), x->id, i));
    return x->states[i];
}

}  // namespace

void rectbar_draw(t_rectbar* x, t_jgraphics* g, double w, double h)
{
    const double strip = double(x->normalheight);
    const t_jrgba& bg = x->colours[0];
    if (x->gradient == 0) {
        jgraphics_set_source_jrgba(g, &bg);
    } else {
        t_jrgba top{};
        jgraphics_jrgba_brighter(&top, &bg, x->gradient);
        t_jpattern* p = jgraphics_pattern_create_linear(0, 0, 0, strip);
        jgraphics_pattern_add_color_stop_rgba(p, 0, top.red, top.green, top.blue, top.alpha);
        jgraphics_pattern_add_color_stop_rgba(p, 1, bg.red, bg.green, bg.blue, bg.alpha);
        jgraphics_set_source(g, p);
        jgraphics_pattern_destroy(p);
    }
    jgraphics_rectangle(g, 0, 0, w, strip);
    jgraphics_fill(g);

    for (long i = 0; i < x->count; ++i) {
        const bool hovered = i == x->mouseover;
        double height = strip;
        // A hovered segment takes the full height even in state 0. Without expand, or without the
        // mouse over it, state 0 means the segment is not drawn.
        if (hovered && x->expand)
            height = h;
        else if (x->states[i] == 0)
            continue;
        const long index = colour_index(x, i);
        // A state names no colour outside the eight: such a segment is not drawn.
        if (index < 0 || index >= kColours)
            continue;
        // A copy, so the brighter shade for hovering does not end up in the stored colour.
        t_jrgba c = x->colours[index];
        if (hovered)
            jgraphics_jrgba_brighter(&c, &x->colours[index], 0.25);
        const double left = x->left[i], width = x->right[i] - x->left[i];
        jgraphics_set_source_jrgba(g, &c);
        jgraphics_rectangle(g, left, 0, width, height);
        jgraphics_fill(g);
        // The triangle scales with the segment: for left 10, width 20 and height 10 its corners
        // are (16, 2), (24, 5) and (16, 8). It is drawn after the segment's fill, which would
        // otherwise cover it.
        if (hovered && x->playbutton) {
            jgraphics_set_source_jrgba(g, &x->colours[kColours - 1]);
            jgraphics_move_to(g, left + 0.3 * width, 0.2 * height);
            jgraphics_line_to(g, left + 0.7 * width, 0.5 * height);
            jgraphics_line_to(g, left + 0.3 * width, 0.8 * height);
            jgraphics_close_path(g);
            jgraphics_fill(g);
        }
    }
}

}  // namespace kiv::controls::rectbar
