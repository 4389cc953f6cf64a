// What the two data tree boxes share: class set-up, making and freeing, and the messages they
// answer alike.
#pragma once

#include "datatree/datatree_internal.h"

namespace kiv::toolkit {

// Every data tree box starts so.
struct t_datatreebox {
    t_jbox box;
    t_jdatatree* tree;
};

// Box attributes and methods, the default rectangle, "showroot" and "paint".
void datatreebox_setup_class(kivclass* c);
// Initialises the box from its dictionary, with its tree and an outlet, as a box listener of its
// patcher; false when the box could not be initialised.
bool datatreebox_init(t_datatreebox* x, t_atom_long argc, atom* argv, void** outlet);
void datatreebox_free(t_datatreebox* x);
// Forgets the tree's root and component.
void datatreebox_freepatcherview(t_datatreebox* x, object* patcherview);
t_kiv_err datatreebox_register(kivclass* c);

}  // namespace kiv::toolkit
