// Parameters of a patcher tree read and set by long name, and the names of its usable
// parameters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "api/param_byname.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/jaccess.h"
#include "kiv/jpatcher.h"
#include "kiv/jtree.h"
#include "kiv/params.h"
#include "kiv/sysmem.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

// A value this close to an integer is that integer.
constexpr double kIntegerSnap = 1.0 / (1 << 23);

// The traversal callback: arg is the vector owned by parameter_names_of. Boxes for which no
// parameter name is found are skipped, and repeated names are kept.
t_atom_long collect_names(t_jpatcher* p, void* arg)
{
    auto* names = static_cast<std::vector<symbol*>*>(arg);
    auto* patcher = reinterpret_cast<object*>(p);
    for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        if (symbol* name = parameter_api_getparamname(patcher, b))
            names->push_back(name);
    return 0;
}

// One query fills both the normalised position and the plain value, and the flag picks which is
// returned. The output pointers are checked before the query, so a null one gives -1.
t_kiv_err read_value(object* patcher, symbol* name, bool normalised, t_atom_long* ac, atom** av)
{
    object* owner = parameter_owner_named(patcher, name);
    if (!owner || !ac || !av)
        return -1;
    double position = 0;
    double value = 0;
    if (object_parameter_value_set(owner, 2, &position, &value, 0) != 0)
        return -1;
    return answer_float(ac, av, normalised ? position : value);
}

}  // namespace

// A null patcher or name, an unknown name, a box without an object and an object that is not a
// parameter all give null, so callers have a single failure to test.
object* parameter_owner_named(object* patcher, symbol* name)
{
    object* box = patcher && name ? parameter_api_box_fromparamname(patcher, name) : nullptr;
    object* owner = box ? jbox_get_object(box) : nullptr;
    return owner && object_parameter_is_parameter(owner) ? owner : nullptr;
}

std::vector<symbol*> parameter_names_of(object* patcher)
{
    std::vector<symbol*> names;
    if (!patcher)
        return names;
    // Starting at the top patcher makes the list cover the whole tree, whichever of its patchers
    // was passed in.
    jpatcher_traverse(jpatcher_gettoppatcher(reinterpret_cast<t_jpatcher*>(patcher)), &collect_names, &names, nullptr);
    // strcmp orders by byte, so "Zoom" comes before "attack", and equal names end up next to each
    // other.
    std::sort(names.begin(), names.end(), [](symbol* a, symbol* b) { return std::strcmp(a->name, b->name) < 0; });
    return names;
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

// The info is written only after every check has passed, so on -1 the caller's structure is
// unchanged. The long name is the symbol passed in; the other settings come from the owner's
// parameter record.
t_kiv_err parameter_api_getinfo(object* patcher, symbol* name, t_parameter_api_info* info)
{
    object* owner = parameter_owner_named(patcher, name);
    t_param_object* p = owner ? param_of(owner) : nullptr;
    if (!p || !info)
        return -1;
    info->owner = owner;
    info->longname = name;
    info->shortname = p->parameter_shortname;
    info->type = p->parameter_type;
    info->minimum = p->parameter_mmin;
    info->maximum = p->parameter_mmax;
    return 0;
}

t_atom_long parameter_api_verify_paramname(object* patcher, symbol* name)
{
    return parameter_owner_named(patcher, name) ? 1 : 0;
}

// Sets the plain value, not the normalised position. A null value or a name without a parameter
// gives -1 before anything is changed.
t_kiv_err parameter_api_setvalue(object* patcher, symbol* name, void*, atom* value)
{
    object* owner = parameter_owner_named(patcher, name);
    if (!owner || !value)
        return -1;
    double v = atom_getfloat(value);
    // Removes small float rounding errors: 2.9999999 is about 0.0000001 from 3, within the limit
    // of roughly 0.00000012, and becomes 3, while 2.999 is kept. Without this, a later truncation
    // to an integer could land one too low.
    if (const double nearest = std::round(v); std::fabs(v - nearest) <= kIntegerSnap)
        v = nearest;
    // The call needs somewhere to put a position, but this one is not used afterwards.
    double position = 0;
    return object_parameter_value_set(owner, 1, &position, &v, 1);
}

t_kiv_err parameter_api_getvalue(object* patcher, symbol* name, t_atom_long* ac, atom** av)
{
    return read_value(patcher, name, false, ac, av);
}

// Shares its lookup and failure results with parameter_api_getvalue; only the flag differs, so the
// answer is the position instead of the value.
t_kiv_err parameter_api_getnormalizedvalue(object* patcher, symbol* name, t_atom_long* ac, atom** av)
{
    return read_value(patcher, name, true, ac, av);
}

}  // extern "C"
