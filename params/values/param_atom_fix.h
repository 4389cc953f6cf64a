// Value atoms made independent of the object they came from: an atom that holds a string, an
// atom array or a dictionary is never shared with its owner.
#pragma once

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "param/param_internal.h"

namespace kiv::params {

// Owners of value-object classes: a string, atom array or dictionary becomes a copy, any other
// object the empty symbol; other atoms are copied as they are. 0.
t_kiv_err param_utils_atom_fix_objects(const atom* src, atom* dst);
// Other owners: a string becomes the symbol of its text (and is freed with free_strings set),
// a dictionary a copy, any other object the empty symbol. 0.
t_kiv_err param_utils_atom_fix_objects_legacy(atom* src, atom* dst, char free_strings);
// Count atoms by the rule of the parameter's owner class (the first one when it has no owner):
// the copies in dst are the caller's. 0, or -1 for a missing argument or count 0.
t_kiv_err param_object_atomlist_fix_objects(const t_param_object* x, long count, atom* src, atom* dst,
                                            char free_strings);
// Frees the objects the atoms hold.
void param_utils_free_atom_objects(long count, atom* av);
// A new atom array of copies of the atoms by that rule, owning its objects.
t_atomarray* param_object_owned_atomarray(const t_param_object* x, long count, atom* av);

}  // namespace kiv::params
