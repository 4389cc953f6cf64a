// Shared by the cord sources.
#pragma once

#include "kiv/jpatchline.h"

namespace kiv::patcher {

kivclass* jpatchline_class();
// The cord's own "completeconnection" (from the cord view) or the model's: check the inlet,
// plug in. 0 when plugged.
t_kiv_err complete_connection(t_jpatchline* x);
// The cord view's "initpaintmethod", when there is one.
void init_paint(t_jpatchline* x);
// The disabled attribute's setter.
t_kiv_err set_disabled(t_jpatchline* x, void*, t_atom_long ac, atom* av);
// Midpoint storage: count, capacity, then capacity points.
t_atom_long midpoint_count(const t_jpatchline* x);
// The first cord of the patcher with these ends, or null.
t_jpatchline* find_cord(t_jpatcher* p, t_jbox* b1, t_atom_long outlet, t_jbox* b2, t_atom_long inlet);
// The colour of the patcher's cords that have none of their own: its "patchlinecolor" (which
// follows the patcher's style), else its "default_plcolor" field.
t_jrgba patcher_cord_colour(t_jpatcher* p);
// Adds the cord to the patcher's list and announces it.
void link_cord(t_jpatchline* x);

}  // namespace kiv::patcher
