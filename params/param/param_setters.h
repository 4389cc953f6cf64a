// Getters and setters of the parameter object's attributes whose rules are local: names,
// texts, forwards to the owner, the initial value, modulation range, host queries.
#pragma once

#include "kiv/atom.h"
#include "param/param_internal.h"

namespace kiv::params {

t_kiv_err parameter_order_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_longname_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_scriptname_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err parameter_scriptname_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_shortname_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_kivval_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err parameter_kivval_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_enum_icons_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err parameter_enum_icons_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_arvoval_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err parameter_arvoval_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_modrange_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err parameter_modrange_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_initial_enable_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_initial_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err parameter_initial_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_initial_editable_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err parameter_initial_editable_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_steps_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_units_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_annotation_name_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_info_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_type_enable_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_learning_mode_get(t_param_object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err parameter_mapping_index_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);
t_kiv_err parameter_fileref_path_set(t_param_object* x, void* attr, t_atom_long ac, atom* av);

inline bool is_symbol(const atom* a)
{
    return atom_gettype(a) == atomtype_symbol;
}

// The atoms as one plain text symbol; the empty symbol without atoms.
symbol* atoms_to_symbol(t_atom_long ac, const atom* av);
// The atom's text, cut to 1,024 characters, as a symbol (enumeration items and icons).
symbol* item_symbol(const atom* a);
// Runs the registration under the parameter's long name (its hub's restore step).
void param_object_loadfn(t_param_object* x);

}  // namespace kiv::params
