// Parameter mode of objects: the "parameter_enable" and "parameter_mappable" attributes that
// parameter classes get, and the parameter record an object holds once parameter mode is on.
#include <string>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/translate.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

const ParamSyms& syms()
{
    return param_syms();
}

bool class_is_automatic(object* x)
{
    kivclass* c = object_class(x);
    return c && (c->flags & CLASS_FLAG_PARAMETER);
}

bool has_minmax(object* x)
{
    return object_attr_get(x, syms().hasminmax) && object_attr_getlong(x, syms().hasminmax) != 0;
}

t_kiv_err enable_get(object* x, void*, t_atom_long* ac, atom** av)
{
    const t_param_object* p = param_of(x);
    return answer_long(ac, av, p ? p->enabled : 0);
}

// Switching parameter mode on makes the record on first need; switching it off keeps the
// record, retired, for the next switch-on.
t_kiv_err enable_set(object* x, void*, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return 0;
    const bool on = atom_getlong(av) != 0;
    t_param_object* p = param_of(x);
    if (!p) {
        if (!on)
            return 0;
        parameter_init();
        p = param_object_new(x);
        if (!p) {
            kivclass* c = object_class(x);
            object_error(x, "%s: could not create parameter object", c && c->name ? c->name->name : "");
            return -1;
        }
        // Without a range the value of an automatic class is an opaque list.
        p->parameter_type = class_is_automatic(x) && has_minmax(x) ? kParamFloat : kParamBlob;
        if (object_obex_store(x, syms().parameter, p) != 0) {
            object_free(p);
            return -1;
        }
    }
    p->enabled = on ? 1 : 0;
    p->parameter_bogus = on ? kActive : kSwitchedOff;
    return 0;
}

t_kiv_err mappable_get(object* x, void*, t_atom_long* ac, atom** av)
{
    // Visible to mapping until switched off.
    t_atom_long v = 1;
    if (object_obex_lookuplong(x, syms().parameter_mappable, &v) != 0)
        v = 1;
    return answer_long(ac, av, v != 0 ? 1 : 0);
}

t_kiv_err mappable_set(object* x, void*, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return 0;
    return object_obex_storelong(x, syms().parameter_mappable, atom_getlong(av) != 0 ? 1 : 0);
}

std::string quoted(const char* text)
{
    return "\"" + std::string(str_tr(text)) + "\"";
}

void add_switch(kivclass* c, const char* name, method get, method set, const char* label, const char* order)
{
    class_addattr(c, attribute_new(name, gensym("char"), 0, get, set));
    class_attr_addattr_parse(c, name, "category", gensym("symbol"), 0, quoted("Parameter").c_str());
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, quoted(label).c_str());
    class_attr_addattr_parse(c, name, "order", gensym("long"), 0, order);
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
}

}  // namespace

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_kiv_err class_parameter_init(kivclass* c)
{
    if (!c)
        return -2;
    add_switch(c, "parameter_enable", as_method(&enable_get), as_method(&enable_set),
               "Parameter Mode Enable", "5");
    add_switch(c, "parameter_mappable", as_method(&mappable_get),
               as_method(&mappable_set), "Visible to Mapping", "10");
    add_longname_attr(c);
    return 0;
}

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
