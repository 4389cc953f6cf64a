// The "filldemo" box: shows its fill (a colour or a two-colour gradient) and, in edit mode, lets
// the user move the gradient's two end handles and the dot that marks where the colours meet.
#pragma once

#include "kiv/jbox.h"
#include "kiv/jgraphics.h"
#include "kiv/types.h"

namespace kiv::controls::filldemo {

enum DragTarget { kNone = -1, kFirst = 0, kSecond = 1, kDot = 2 };

struct t_filldemo {
    t_jbox b;
    char editmode;
    int dragtarget;
    t_fillspec fs;
    bool outside1;
    bool outside2;
    t_pt handle1;  // unit coordinates, from the last computation
    t_pt handle2;
    double axislength;  // on-screen length of the axis at the last paint
};

// Whether a unit point lies outside the unit square (its right and bottom edges are outside).
bool outside_unit(double px, double py);
// Computes and stores both handles from the points.
void compute_handles(t_filldemo* x);
void recompute_outside(t_filldemo* x);
// Writes the fill back into "bgcolor".
void write_back(t_filldemo* x);

void filldemo_draw(t_filldemo* x, t_jgraphics* g, double w, double h);
// Mouse handlers for a box of w by h pixels, m in box pixels.
void filldemo_press(t_filldemo* x, t_pt m, double w, double h);
void filldemo_drag(t_filldemo* x, t_pt m, double w, double h);
void filldemo_release(t_filldemo* x, t_pt m, double w, double h);

}  // namespace kiv::controls::filldemo
