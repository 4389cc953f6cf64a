// The parameter record of an object in parameter mode, kept in the object's extension.
#pragma once

#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::params {

enum ParamType : t_atom_long { kParamFloat = 0, kParamInt = 1, kParamEnum = 2, kParamBlob = 3 };

struct t_param_object {
    object ob;
    object* owner;
    char enabled;
    char bogus;  // 1 while parameter mode is switched off
    t_atom_long type;
};

struct ParamSyms {
    symbol* parameter = gensym("_parameter");
    symbol* parameter_enable = gensym("parameter_enable");
    symbol* parameter_mappable = gensym("parameter_mappable");
    symbol* hasminmax = gensym("##parameter_hasminmax##");
    symbol* invisible = gensym("invisible");
};

// The object's parameter record, or null.
t_param_object* param_of(object* x);
// Registers the parameter record class once.
void parameter_classes_init();

}  // namespace kiv::params

namespace kiv::params {

// Registers the map class once.
void parameter_map_classes_init();
// Gives a parameter class the "parameter_longname" attribute.
void add_longname_attr(kivclass* c);

}  // namespace kiv::params
