// Parameter support of a class: its switches and hidden twins, and the defaults of its
// objects' parameter settings.
#include <string>

#include "accessors/attr_param.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/attrargs.h"
#include "kiv/class.h"
#include "kiv/dictionary.h"
#include "kiv/params.h"
#include "kiv/translate.h"
#include "param/param_internal.h"

namespace kiv::params {
namespace {

using kiv::objects::as_method;

// Adds the parameter attributes to a class and keeps the default settings its objects' parameters
// start from. The defaults live in a dictionary nested in the class's own prototype dictionary,
// which class_parameter_setinfo fills one setting at a time, class_parameter_getinfo reads, and
// class_parameter_prototype_replace swaps as a whole. The nested dictionary is made on the first
// write, so reading from a class without defaults creates nothing.
std::string quoted(const char* text)
{
    return "\"" + std::string(str_tr(text)) + "\"";
}

// Name and order go to the attribute parser as they are; the label is translated and quoted first,
// so that its several words stay one value.
void add_switch(kivclass* c, const char* name, method get, method set, const char* label, const char* order)
{
    class_addattr(c, attribute_new(name, gensym("char"), 0, get, set));
    class_attr_addattr_parse(c, name, "category", gensym("symbol"), 0, quoted("Parameter").c_str());
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, quoted(label).c_str());
    class_attr_addattr_parse(c, name, "order", gensym("long"), 0, order);
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
}

symbol* prototype_key()
{
    static symbol* const s = gensym("##parameter_prototype##");
    return s;
}

}  // namespace

// The class's prototype keeps ownership of the result. Null means that there is no class
// prototype, that nothing is stored and create is false, or that the allocation failed.
t_dictionary* class_parameter_prototype(kivclass* c, bool create)
{
    t_dictionary* proto = c ? dictionary_prototypefromclass(c) : nullptr;
    if (!proto)
        return nullptr;
    object* held = nullptr;
    if (dictionary_entryisdictionary(proto, prototype_key()) && dictionary_getdictionary(proto, prototype_key(), &held) == 0)
        return reinterpret_cast<t_dictionary*>(held);
    if (!create)
        return nullptr;
    t_dictionary* d = dictionary_new();
    if (d)
        dictionary_appenddictionary(proto, prototype_key(), reinterpret_cast<object*>(d));
    return d;
}

// Takes over d in either case: it is stored in the class's prototype or, without one, freed.
// Settings made earlier are dropped, not merged.
void class_parameter_prototype_replace(kivclass* c, t_dictionary* d)
{
    t_dictionary* proto = c ? dictionary_prototypefromclass(c) : nullptr;
    if (!proto) {
        object_free(d);
        return;
    }
    dictionary_deleteentry(proto, prototype_key());
    dictionary_appenddictionary(proto, prototype_key(), reinterpret_cast<object*>(d));
}

}  // namespace kiv::params

using namespace kiv::params;

extern "C" {

t_kiv_err class_parameter_init(kivclass* c)
{
    if (!c)
        return -2;
    add_switch(c, "parameter_enable", as_method(&object_parameter_enable_get), as_method(&object_parameter_enable_set),
               "Parameter Mode Enable", "5");
    add_switch(c, "parameter_mappable", as_method(&object_parameter_mappable_get),
               as_method(&object_parameter_mappable_set), "Visible to Mapping", "10");
    add_longname_attr(c);
    class_parameter_dummy_attr_init(c);
    return 0;
}

t_kiv_err class_parameter_setinfo(kivclass* c, t_atom_long index, t_atom_long ac, atom* av)
{
    // The index is turned into a setting's name, which is the key in the dictionary; an unknown or
    // empty name is refused.
    symbol* name = object_parameter_type2symbol(index);
    if (!name || !name->name[0] || ac <= 0 || !av)
        return -1;
    t_dictionary* d = class_parameter_prototype(c, true);
    if (!d)
        return -1;
    // The old entry goes first, so a setting given twice holds only its last value.
    dictionary_deleteentry(d, name);
    return ac == 1 ? dictionary_appendatom(d, name, av) : dictionary_appendatoms(d, name, static_cast<long>(ac), av);
}

t_kiv_err class_parameter_getinfo(kivclass* c, t_atom_long index, t_atom_long* ac, atom** av)
{
    symbol* name = object_parameter_type2symbol(index);
    t_dictionary* d = name && name->name[0] ? class_parameter_prototype(c, false) : nullptr;
    long n = 0;
    atom* items = nullptr;
    if (!d || !ac || !av || dictionary_getatoms(d, name, &n, &items) != 0)
        return -1;
    // The items still belong to the dictionary, so the caller is given a copy.
    return answer_atoms(ac, av, n, items);
}

}  // extern "C"
