// The "valueof" attribute of an object in parameter mode: an attribute that knows its owner,
// whose attribute-attributes read and write the owner's parameter settings; and the hidden
// "_parameter_" attributes that mirror them on parameter-enabled classes.
#pragma once

#include "kiv/attr.h"
#include "kiv/kernel.h"

namespace kiv::params {

struct t_attr_param {
    t_attr a;
    object* owner;
};

// Defines "attr_param" in "nobox" once; 0.
t_kiv_err attr_param_init();
// A new instance for the owner, or null.
t_attr_param* attr_param_new(object* owner, const char* name, symbol* type, t_atom_long flags, method get,
                             method set);

}  // namespace kiv::params

extern "C" {

// Adds the "_parameter_" dummy attributes and "annotation_name" to the class: 0, or -1 without
// the class "attr_param".
KIV_EXPORT t_kiv_err class_parameter_dummy_attr_init(struct kivclass* c);
t_kiv_err object_parameter_dummy_attr_get(object* x, void* attr, t_atom_long* ac, atom** av);
t_kiv_err object_parameter_dummy_attr_set(object* x, void* attr, t_atom_long ac, atom* av);

}  // extern "C"
