// The commands and menus of an interface definition.
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"
#include "toolbar/jtoolbar.h"

namespace {

// Calls f with each dictionary of the array under key, in order.
template <typename F>
void each_dictionary(t_dictionary* d, const char* key, F&& f)
{
    object* array = nullptr;
    if (!dictionary_entryisatomarray(d, gensym(key)) || dictionary_getatomarray(d, gensym(key), &array) != 0)
        return;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(array), &ac, &av);
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(av + i) == atomtype_object)
            if (auto* entry = static_cast<t_dictionary*>(atom_getobj(av + i));
                entry != nullptr && object_classname(entry) == gensym("dictionary"))
                f(entry);
}

}  // namespace

t_kiv_err jmenu_interface_fromdictionary(t_dictionary* d)
{
    if (d == nullptr)
        return KIV_ERR_INVALID_PTR;
    jmenu_init();
    each_dictionary(d, "commands", [](t_dictionary* c) { jcommand_fromdictionary(c); });
    each_dictionary(d, "menus", [](t_dictionary* m) { jmenu_fromdictionary(m); });
    each_dictionary(d, "commandgroups", [](t_dictionary* g) { jcommandgroup_fromdictionary(g); });
    jtoolbar_interface_fromdictionary(d);
    return 0;
}

t_kiv_err jmenu_interface_fromfile(const char* filename, short path)
{
    t_dictionary* d = nullptr;
    if (dictionary_read(filename, path, &d) != 0 || d == nullptr)
        return KIV_ERR_GENERIC;
    jmenu_interface_fromdictionary(d);
    object_free(d);
    return 0;
}
