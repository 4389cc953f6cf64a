// Long names of parameters: the "parameter_longname" attribute of parameter classes, the
// default name a parameter takes on first need, and finding a box by its parameter's name.
#include <string>

#include "classes/method_call.h"

#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/jaccess.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/params.h"
#include "kiv/symbol.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

symbol* name_key()
{
    static symbol* const s = gensym("##parameter_longname##");
    return s;
}

bool usable(symbol* s)
{
    return s && s->name && *s->name;
}

// The name the object holds; null when it has none yet.
symbol* stored_name(object* o)
{
    symbol* s = nullptr;
    return o && object_obex_lookupsym(o, name_key(), &s) == 0 && usable(s) ? s : nullptr;
}

struct Search {
    symbol* name;
    bool assign;  // give boxes without a name their default first
    object* found;
};

t_atom_long search_patcher(t_jpatcher* p, void* arg)
{
    auto* search = static_cast<Search*>(arg);
    auto* patcher = reinterpret_cast<object*>(p);
    for (object* b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
        if (!parameter_api_objectisparameter(patcher, b))
            continue;
        symbol* n = search->assign ? parameter_api_getparamname(patcher, b) : stored_name(jbox_get_object(b));
        if (n == search->name) {
            search->found = b;
            return 1;
        }
    }
    return 0;
}

object* find_box(object* patcher, symbol* name, bool assign)
{
    if (!patcher || !usable(name))
        return nullptr;
    Search search{name, assign, nullptr};
    jpatcher_traverse(jpatcher_gettoppatcher(reinterpret_cast<t_jpatcher*>(patcher)), &search_patcher, &search,
                      nullptr);
    return search.found;
}

// The base, else "base[1]", "base[2]" ..., whichever no parameter of the tree holds yet.
symbol* unique_name(object* patcher, const std::string& base, bool try_base)
{
    symbol* candidate = try_base ? gensym(base.c_str()) : nullptr;
    for (int i = 1; !candidate || find_box(patcher, candidate, false); ++i)
        candidate = gensym((base + "[" + std::to_string(i) + "]").c_str());
    return candidate;
}

// The box's scripting name, else the class name, made unique among the tree's parameters.
symbol* default_name(object* patcher, object* box, object* o)
{
    if (symbol* v = jbox_get_varname(box); usable(v) && !find_box(patcher, v, false))
        return v;
    return unique_name(patcher, object_classname(o) ? object_classname(o)->name : "parameter", true);
}

t_kiv_err longname_get(object* x, void*, t_atom_long* ac, atom** av)
{
    if (!ac || !av)
        return -1;
    char allocated = 0;
    long n = static_cast<long>(*ac);
    if (atom_alloc(&n, av, &allocated) != 0)
        return -4;
    *ac = 1;
    // A given name as the object's parameter registered it (its hub made it unique); an
    // unnamed object answers no name, so that it saves none.
    symbol* s = stored_name(x);
    if (t_param_object* p = param_of(x); s && p && usable(p->parameter_longname))
        s = p->parameter_longname;
    atom_setsym(*av, s ? s : gensym(""));
    return 0;
}

t_kiv_err longname_set(object* x, void*, t_atom_long ac, atom* av)
{
    if (ac <= 0 || !av)
        return 0;
    symbol* s = atom_getsym(av);
    if (!usable(s))
        return 0;
    object_obex_storesym(x, name_key(), s);
    static symbol* const s_longname = gensym("parameter_longname");
    if (t_param_object* p = param_of(x))
        object_attr_setsym(p, s_longname, s);
    return 0;
}

}  // namespace

void add_longname_attr(kivclass* c)
{
    class_addattr(c, attribute_new("parameter_longname", gensym("symbol"), 0, as_method(&longname_get),
                                   as_method(&longname_set)));
    class_attr_addattr_parse(c, "parameter_longname", "category", gensym("symbol"), 0, "Parameter");
    class_attr_addattr_parse(c, "parameter_longname", "label", gensym("symbol"), 0, "\"Long Name\"");
    class_attr_addattr_parse(c, "parameter_longname", "order", gensym("long"), 0, "25");
    class_attr_addattr_parse(c, "parameter_longname", "save", gensym("long"), 0, "1");
    // Unnamed parameters save nothing.
    class_attr_addattr_parse(c, "parameter_longname", "default", gensym("symbol"), 0, "\"\"");
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

symbol* parameter_api_getparamname(object* patcher, object* box)
{
    if (!parameter_api_objectisparameter(patcher, box))
        return nullptr;
    object* o = jbox_get_object(box);
    symbol* s = stored_name(o);
    // A name that a box found earlier also holds (this box is its copy) gives way to one of its own.
    if (object* holder = s ? find_box(patcher, s, false) : nullptr; s && (!holder || holder == box))
        return s;
    s = s ? unique_name(patcher, s->name, false) : default_name(patcher, box, o);
    object_obex_storesym(o, name_key(), s);
    return s;
}

object* parameter_api_box_fromparamname(object* patcher, symbol* name)
{
    return find_box(patcher, name, true);
}

}  // extern "C"
