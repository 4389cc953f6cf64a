// The questions the editor asks about a box: is it a parameter, can it be mapped, and whether
// its parameter mode can be switched.
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/jaccess.h"
#include "kiv/obex.h"
#include "kiv/params.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

const ParamSyms& syms()
{
    return param_syms();
}

// True only while parameter_enable exists and reads 0, and hasminmax exists and is nonzero. Each
// attribute is looked up before its value is read, so an object without parameter_enable is not
// mistaken for one whose mode is switched off.
bool can_be_enabled(object* o)
{
    return object_attr_get(o, syms().parameter_enable) && object_attr_getlong(o, syms().parameter_enable) == 0 &&
           object_attr_get(o, syms().hasminmax) && object_attr_getlong(o, syms().hasminmax) != 0;
}

}  // namespace
}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_atom_long parameter_api_objectisparameter(object* patcher, object* box)
{
    if (!patcher || !box)
        return 0;
    // Either the box itself or the object it holds may be the parameter, so both are asked.
    return object_parameter_is_parameter(box) || object_parameter_is_parameter(jbox_get_object(box)) ? 1 : 0;
}

t_atom_long parameter_api_objectismappable(object* patcher, object* box, t_atom_long candidates)
{
    object* o = box ? jbox_get_object(box) : nullptr;
    if (!o)
        return 0;
    // Starts at 1 so that an object without a parameter_mappable entry, for which the lookup
    // fails, stays mappable. A stored 0 refuses the mapping even for an object that is already a
    // parameter, because this test comes first.
    t_atom_long mappable = 1;
    if (object_obex_lookuplong(o, syms().parameter_mappable, &mappable) == 0 && mappable == 0)
        return 0;
    if (parameter_api_objectisparameter(patcher, box))
        return 1;
    // With candidates nonzero, an object that is not yet a parameter also counts if its mode could
    // be switched on.
    return candidates && can_be_enabled(o) ? 1 : 0;
}

// Gives 0 when there is no object or no usable switch, 1 for a parameter whose parameter_enable is
// marked invisible, 2 for a non-parameter that has both attributes and a nonzero hasminmax, and 3
// for a parameter whose switch is visible.
t_atom_long parameter_api_getparameterenablestate(object* patcher, object* box)
{
    object* o = box ? jbox_get_object(box) : nullptr;
    if (!o)
        return 0;
    if (parameter_api_objectisparameter(patcher, box))
        return object_attr_attr_getlong(o, syms().parameter_enable, syms().invisible) ? 1 : 3;
    if (object_attr_get(o, syms().parameter_enable) && object_attr_get(o, syms().hasminmax) &&
        object_attr_getlong(o, syms().hasminmax) != 0)
        return 2;
    return 0;
}

}  // extern "C"
