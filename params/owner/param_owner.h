// What the owner's files share: the parameter contexts and the hidden twins.
#pragma once

#include "kiv/param_owner.h"
#include "param/param_internal.h"

namespace kiv::params {

constexpr t_atom_long kCodeMask = 0xFFFF;
constexpr t_atom_long kWriteThrough = t_atom_long(1) << 28;
constexpr t_atom_long kCodeEndRestorePreset = 2309;
// The info index of the host device's state.
constexpr t_atom_long kDeviceState = 35;

// The code word of the innermost parameter context of the parameter, or -1 outside any.
t_atom_long innermost_context(const t_param_object* x);
// The parameter object of an owner in parameter mode, or null.
t_param_object* param_in_mode(object* x);
// Its code (low 16 bits), or -1.
inline t_atom_long context_code(t_atom_long word)
{
    return word < 0 ? -1 : word & kCodeMask;
}

// An owner's enumeration getter: 0 with the items.
typedef t_kiv_err (*t_param_enum_getter)(object* owner, t_atom_long* ac, atom** av);
// The function held by an attribute-attribute of the object's class (one atom), or null.
void* attr_attr_function(object* x, symbol* attr, symbol* name);

// A value from the host side: clipped and stepped, it becomes the automation value and is
// written into the owner (without a hub the parameter counts as not registered).
void param_object_set_automation_value(t_param_object* x, double host_value);
// Stores the atoms as the parameter's value where its type and visibility keep one.
void param_object_parameter_setblobval(t_param_object* x, t_atom_long ac, atom* av);

}  // namespace kiv::params

extern "C" {
// Shows the owner's hidden twins that fit its parameter type; hides them all again.
void object_parameter_enable_dummy_attrs(object* x);
void object_parameter_disable_dummy_attrs(object* x);
}
