// The application's menu bar from the "menubar" section of the interface definition, and its
// events handed to the command and menu model.
#include "menus/jmenubar.h"

#include <cstring>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/jm.h"
#include "kiv/symbol.h"
#include "menus/jmenu.h"
#include "menus/sysmenu.h"

namespace {

// The window object of the front window's owner (its "getwind" answers through a pointer), as
// the commands' targets take it.
object* window_of(object* owner)
{
    object* window = nullptr;
    if (owner != nullptr && zgetfn(owner, gensym("getwind")) != nullptr)
        object_method(owner, gensym("getwind"), &window);
    return window;
}

// A symbol, or the symbol of a string object's text; null for anything else.
symbol* name_of(const atom* a)
{
    if (atom_gettype(a) == atomtype_symbol)
        return atom_getsym(a);
    if (atom_gettype(a) == atomtype_object)
        if (const auto* text = static_cast<const char*>(object_method(atom_getobj(a), gensym("getptr"))))
            return gensym(text);
    return nullptr;
}

}  // namespace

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
        if (symbol* name = name_of(av + i))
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
        [](t_atom_long id, object* front) { interface_process(id, window_of(front)); },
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
