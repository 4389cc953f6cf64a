// The "rectbar" box: a thin bar of named coloured segments on a background strip; the segment
// under the mouse is highlighted, can grow to the box's height and toggles on a click.
#pragma once

#include "kiv/jbox.h"
#include "kiv/jgraphics.h"
#include "kiv/types.h"

namespace kiv::controls::rectbar {

inline constexpr int kMaxNames = 50;
inline constexpr int kColours = 8;

struct t_rectbar {
    t_jbox b;
    t_jrgba colours[kColours];  // by state: bgcolor, color, color2 to color6, playcolor
    symbol** names;
    object* caption;
    object* statesupplier;
    t_atom_long id;
    double* left;
    double* right;
    char* states;
    int count;
    t_atom_long mouseover;
    char expand;
    char toggle;
    char playbutton;
    char showcaption;
    t_atom_long normalheight;
    double gradient;
};

// The segment under (x, y) in box pixels, -1 for none.
long rectbar_hit(const t_rectbar* x, double px, double py);
// Index of the named segment, -1 when it is not in the bar.
long rectbar_find(const t_rectbar* x, symbol* name);
void rectbar_draw(t_rectbar* x, t_jgraphics* g, double w, double h);

void rectbar_mousedown(t_rectbar* x, object* view, t_pt pt, long modifiers);
void rectbar_mouseup(t_rectbar* x, object* view, t_pt pt, long modifiers);
void rectbar_mousemove(t_rectbar* x, object* view, t_pt pt, long modifiers);
void rectbar_mouseleave(t_rectbar* x, object* view, t_pt pt, long modifiers);

}  // namespace kiv::controls::rectbar
