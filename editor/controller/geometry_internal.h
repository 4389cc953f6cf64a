// Shared steps of the geometry edits.
#pragma once

#include <vector>

#include "controller/edits_internal.h"
#include "kiv/jpatchercontroller_geometry.h"

namespace kiv::editor::controller {

// One "setboxrect" per box and rectangle kind within a list.
t_atom_long match_setboxrect(t_invocation* a, t_invocation* b);
// The seven atoms of "setboxrect": which, flags, the box atom, r.
void setboxrect_atoms(atom* av, symbol* which, t_atom_long flags, const atom& box, const t_rect& r);
// "setboxrect" (which, flags, the box's moniker, r); null when the box has no moniker.
t_invocation* setboxrect_invocation(t_jpatchercontroller* x, symbol* which, t_atom_long flags, object* box,
                                    const t_rect& r);
// Sets one rectangle through "setboxrect" with flags 1, which records it.
void set_recorded_rect(t_jpatchercontroller* x, symbol* which, object* box, const t_rect& r);

// Records each object's present values of the attribute as "setattr" into the do list (the
// newest stays) or the undo list (the first saved stays).
void save_attr_values(t_jpatchercontroller* x, bool dolist, symbol* attr, const std::vector<atom>& objects);

// Registers the geometry edit methods on the class.
void add_geometry_edit_methods(kivclass* c);
void add_zorder_methods(kivclass* c);

}  // namespace kiv::editor::controller
