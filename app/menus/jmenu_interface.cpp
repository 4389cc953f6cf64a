// The commands and menus of an interface definition.
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/json.h"
#include "kiv/symbol.h"
#include "menus/interface_entries.h"
#include "menus/jmenu.h"
#include "menus/jmenubar.h"
#include "toolbar/jtoolbar.h"

using kiv::app::each_dictionary;

t_kiv_err jmenu_interface_fromdictionary(t_dictionary* d)
{
    if (d == nullptr)
        return KIV_ERR_INVALID_PTR;
    jmenu_init();
    each_dictionary(d, "commands", [](t_dictionary* c) { jcommand_fromdictionary(c); });
    each_dictionary(d, "menus", [](t_dictionary* m) { jmenu_fromdictionary(m); });
    t_dictionary* bar = nullptr;
    if (dictionary_getdictionary(d, gensym("menubar"), reinterpret_cast<object**>(&bar)) == 0 && bar != nullptr)
        jmenubar_fromdictionary(bar, gensym("menus"));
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
