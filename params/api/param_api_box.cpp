// The "param.api" box: outputs a dictionary describing a named parameter of its patcher tree.
#include <atomic>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/dictformat.h"
#include "kiv/dictionary.h"
#include "kiv/outlet.h"
#include "kiv/params.h"
#include "kiv/post.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

struct t_param_api {
    object ob;
    void* outlet;
    symbol* name;
    object* patcher;
};

kivclass* s_class = nullptr;
std::atomic<bool> s_warned{false};

void* param_api_new(symbol*, t_atom_long ac, atom* av)
{
    auto* x = static_cast<t_param_api*>(object_alloc(s_class));
    if (!x)
        return nullptr;
    // Without a leading symbol argument the name stays null, and getinfo then answers only when
    // its message carries a name.
    x->name = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
    // The binding of "#P" is read once, at creation, and later lookups start from this stored
    // patcher.
    x->patcher = static_cast<object*>(gensym("#P")->binding);
    x->outlet = outlet_new(x, nullptr);
    // The exchange returns the previous flag, so only the first box created gives the warning,
    // even if two are created at the same time.
    if (!s_warned.exchange(true))
        object_warn(nullptr, "the param.api object is unsupported and subject to change.");
    return x;
}

void param_api_free(t_param_api*) {}

// A name in the message takes precedence over the box's own name and is not stored. An unknown
// name or a failed allocation ends the call without output.
void param_api_getinfo(t_param_api* x, symbol*, t_atom_long ac, atom* av)
{
    symbol* name = ac > 0 && av && atom_gettype(av) == atomtype_symbol ? atom_getsym(av) : nullptr;
    // An empty symbol counts as no name, so the box's own name is used.
    if (!name || !name->name[0])
        name = x->name;
    t_parameter_api_info info{};
    if (!name || parameter_api_getinfo(x->patcher, name, &info) != 0)
        return;
    t_dictionary* d = dictionary_new();
    if (!d)
        return;
    dictionary_appendstring(d, gensym("longname"), info.longname->name);
    // The short name can be null and is then sent as an empty string. The long name needs no such
    // test, because a successful parameter_api_getinfo sets it to the non-null name passed in.
    dictionary_appendstring(d, gensym("shortname"), info.shortname ? info.shortname->name : "");
    dictionary_appendlong(d, gensym("type"), info.type);
    dictionary_appendfloat(d, gensym("min"), info.minimum);
    dictionary_appendfloat(d, gensym("raz"), info.maximum);
    symbol* registered = nullptr;
    t_dictionary* held = dictobj_register(d, &registered);
    // Until registration succeeds the dictionary belongs to this method, which must free it on
    // failure; after success it is given up through dictobj_release instead.
    if (!held || !registered) {
        object_free(d);
        return;
    }
    atom a;
    atom_setsym(&a, registered);
    outlet_anything(x->outlet, gensym("dictionary"), 1, &a);
    // Released only after the outlet call returns, since receivers get just the registered name
    // and need the dictionary to exist while they look it up.
    dictobj_release(held);
}

}  // namespace

void parameter_api_init()
{
    // A repeated call finds the class already registered and leaves s_class as it is, so existing
    // and new boxes share one class.
    if (class_findbyname(gensym("box"), gensym("param.api")))
        return;
    s_class = class_new("param.api", as_method(&param_api_new), as_method(&param_api_free), sizeof(t_param_api),
                        nullptr, atomtype_gimme, 0);
    class_addmethod(s_class, as_method(&param_api_getinfo), "getinfo", atomtype_gimme, 0);
    class_register(gensym("box"), s_class);
}

}  // namespace kiv::params
