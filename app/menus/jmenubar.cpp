// The application's menu bar from the "menubar" section of the interface definition, and its
// events handed to the command and menu model.
#include "menus/jmenubar.h"

#include <cstring>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/jm.h"
#include "kiv/symbol.h"
#include "menus/interface_entries.h"
#include "menus/jmenu.h"
#include "menus/jmenu_internal.h"
#include "menus/sysmenu.h"

void jmenubar_fromdictionary(t_dictionary* d, symbol* listkey)
{
    object* array = nullptr;
    if (d == nullptr || listkey == nullptr || jmenu_platform_getatomarray(d, listkey->name, &array) != 0)
        return;
    long ac = 0;
    atom* av = nullptr;
    atomarray_getatoms(reinterpret_cast<t_atomarray*>(array), &ac, &av);
    const short position = listkey->name[0] == '_' ? -1 : 0;
    for (long i = 0; i < ac; ++i)
        if (symbol* name = kiv::app::entry_name(av + i))
            if (t_jmenuobj* menu = jmenu_lookup(name))
                sysmenu_insert(menu->platform, position);
}

t_kiv_err interface_process(t_atom_long id, object* window)
{
    const t_kiv_err result = jmenu_process(id, window);
    jm_update();
    return result;
}

void jmenubar_installshell(void)
{
    const t_jm_shell shell{
        [](t_atom_long id, object* front) { interface_process(id, kiv::app::menus::window_of(front)); },
        nullptr,
        nullptr,
        [](long on) { jmenu_inhibitupdates(on); },
    };
    jm_setshell(&shell);
}

void jmenubar_removeshell(void)
{
    jm_setshell(nullptr);
}
