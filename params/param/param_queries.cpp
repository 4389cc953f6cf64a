// Questions about a parameter object: whether it is visible, automated, and which of its
// attributes the Parameters window shows.
#include <array>
#include <string_view>

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/command.h"
#include "kiv/sysmem.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

// Exact comparison by text, so the lists need no interned symbols. The name must not be null;
// param_object_display_enabled checks that first.
bool one_of(symbol* name, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (name->name == n)
            return true;
    return false;
}

bool first_atom_is_object(t_param_object* x, symbol* name)
{
    t_atom_long ac = 0;
    atom* av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) != 0 || !av)
        return false;
    const bool object_first = ac > 0 && atom_gettype(av) == atomtype_object;
    // The getter hands over the atom array, so it is freed here, after its first atom's type has
    // been read.
    sysmem_freeptr(av);
    return object_first;
}

// Hidden when the valueof object hides or disables the attribute of that name.
bool hidden_by_valueof(t_param_object* x, symbol* name)
{
    static symbol* const s_inspector = gensym("inspector");
    object* v = param_object_get_valueof(x);
    void* attr = v ? object_attr_get(v, name) : nullptr;
    if (!attr)
        return false;
    if (object_attr_getinvisible(v, name) || object_attr_getdisabled(v, name))
        return true;
    // This reads a property of the attribute itself: an attribute without one counts as shown, and
    // only an explicit 0 hides it.
    return object_attr_get(attr, s_inspector) && object_attr_getlong(attr, s_inspector) == 0;
}

}  // namespace

bool param_object_is_visible(const t_param_object* x)
{
    return x->parameter_invisible != kHidden;
}

// Three conditions hold together: a type from kParamFloat to kParamEnum, a non-negative index and
// the kAutomatedAndStored setting. An index of -1 is enough to answer false.
bool param_object_is_automated(const t_param_object* x)
{
    return x->parameter_type >= kParamFloat && x->parameter_type <= kParamEnum && x->parameter_index >= 0 &&
           x->parameter_invisible == kAutomatedAndStored;
}

// The tests run from specific to general and the first match decides. The names settled before
// hidden_by_valueof is asked, such as parameter_units, therefore show or hide by type alone. An
// enum shows its units only with kUnitCustom, while a float or int shows them with any unit style.
bool param_object_display_enabled(t_param_object* x, symbol* name)
{
    if (!name || x->parameter_bogus != kActive || one_of(name, {"parameter_mapping_index"}))
        return false;
    const bool numeric = x->parameter_type == kParamFloat || x->parameter_type == kParamInt;
    const bool valued = numeric || x->parameter_type == kParamEnum;
    if (one_of(name, {"parameter_type"}))
        return x->parameter_type_enable == 1 || x->parameter_type_enable == 2;
    if (one_of(name, {"parameter_modmode"}))
        return numeric;
    if (one_of(name, {"parameter_info", "parameter_annotation_name"}))
        return valued;
    if (one_of(name, {"parameter_units"}))
        return numeric || (x->parameter_type == kParamEnum && x->parameter_unitstyle == kUnitCustom);
    if (hidden_by_valueof(x, name))
        return false;
    if (valued)
        return true;
    // Float, int and enum have already returned, so these lists concern the remaining types. A
    // blob gets both lists, the others only the first.
    const bool file_attr = one_of(name, {"parameter_longname", "parameter_order", "parameter_linknames",
                                         "parameter_kivval", "parameter_initial_enable", "parameter_initial"});
    const bool blob_attr = one_of(name, {"parameter_shortname", "parameter_invisible", "parameter_path"});
    if (!file_attr && !(x->parameter_type == kParamBlob && blob_attr))
        return false;
    // A value that starts with an object atom is not offered for display, while plain atoms or a
    // failed read leave the attribute shown.
    if (one_of(name, {"parameter_initial", "parameter_kivval"}))
        return !first_atom_is_object(x, name);
    return true;
}

}  // namespace kiv::params
