// Parameter settings of an owner by info index.
#include <algorithm>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "owner/param_owner.h"
#include "values/param_values.h"

namespace kiv::params {
namespace {

// Answers queries about a parameter by index and forwards the settable ones to attributes of the
// parameter object. Indexes 40 to 42 are computed from the current value and its range, the device
// state comes from the hub, and the rest are turned into attribute names. Values can be read this
// way, but the device state cannot be set.
constexpr t_atom_long kObjectValue = 40;
constexpr t_atom_long kPosition = 41;
constexpr t_atom_long kHostValue = 42;

}  // namespace
}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_kiv_err object_parameter_getinfo(object* x, t_atom_long index, t_atom_long* ac, atom** av)
{
    t_param_object* p = param_of(x);
    if (index == kDeviceState) {
        static symbol* const s = gensym("getdevicestate");
        object* hub = object_parameter_get_hub(x);
        const t_atom_long state = hub && zgetfn(hub, s) ? reinterpret_cast<t_atom_long>(object_method(hub, s)) : -1;
        return answer_long(ac, av, state);
    }
    if (index >= kObjectValue && index <= kHostValue) {
        if (!p)
            return -1;
        const double lo = param_object_parameter_do_mmin_get(p);
        const double hi = param_object_parameter_do_mmax_get(p);
        // The bounds are sorted first because the range may run downwards. With lo 10, hi 0 and
        // value 4 the position is (4 - 10) / (0 - 10) = 0.6; a range of no width gives 0. The host
        // value itself is answered without clamping.
        const double host = std::clamp(p->parameter_arvoval, std::min(lo, hi), std::max(lo, hi));
        if (index == kHostValue)
            return answer_float(ac, av, p->parameter_arvoval);
        if (index == kPosition)
            return answer_float(ac, av, hi == lo ? 0 : (host - lo) / (hi - lo));
        return answer_float(ac, av, param_object_linear2real(p, host));
    }
    if (!param_in_mode(x))
        return -1;
    symbol* name = object_parameter_type2symbol(index);
    if (!name || !name->name[0])
        return -1;
    return object_attr_getvalueof(p, name, ac, av);
}

t_kiv_err object_parameter_setinfo(object* x, t_atom_long index, t_atom_long ac, atom* av)
{
    static symbol* const s_readonly = gensym("readonly");
    t_param_object* p = param_of(x);
    if (index == kDeviceState || ac <= 0 || !av || !param_in_mode(x))
        return -1;
    symbol* name = object_parameter_type2symbol(index);
    if (!name || !name->name[0] || !object_attr_get(p, name))
        return -1;
    // Setting a read-only attribute reports success and changes nothing.
    if (object_attr_attr_getlong(p, name, s_readonly))
        return 0;
    return object_attr_setvalueof(p, name, ac, av);
}

}  // extern "C"
