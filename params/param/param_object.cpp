// What an object's parameter record says of it: its type, and whether it is a usable parameter.
#include "kiv/params.h"
#include "param/param_internal.h"

using namespace kiv::params;

extern "C" {

t_atom_long object_parameter_gettype(object* x)
{
    const t_param_object* p = param_of(x);
    return p ? p->parameter_type : -1;
}

t_atom_long object_parameter_is_parameter(object* x)
{
    const t_param_object* p = param_of(x);
    return p && p->enabled && !p->parameter_bogus && p->parameter_type >= kParamFloat && p->parameter_type <= kParamEnum
               ? 1
               : 0;
}

}  // extern "C"
