// The application's menu bar from the "menubar" section of the interface definition, and its
// events handed to the command and menu model.
#include "menus/jmenubar.h"

#include <cstring>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/jdocs.h"
#include "kiv/translate.h"
#include "docs/clue.h"
#include "kiv/jm.h"
#include "kiv/symbol.h"
#include "menus/interface_entries.h"
#include "menus/jmenu.h"
#include "menus/jmenu_internal.h"
#include "menus/sysmenu.h"

// Fills the menu bar from a list of menu names and connects the bar to the command model. The
// menus must exist before jmenubar_fromdictionary runs, because it finds them by name. Once the
// shell is installed, a choice arrives as a command id with the front object, whose window is
// looked up and handed to interface_process; other callbacks show or clear clues and hold back
// updates.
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
    // Runs even if the command failed; its error is still returned.
    jm_update();
    return result;
}

void jmenu_showcmdclue(t_atom_long id)
{
    t_jcommand* command = jcommand_fromid(id);
    if (!command)
        return;
    symbol* key = command->cluename && command->cluename->name[0] ? command->cluename : command->message;
    char* head = nullptr;
    char* text = nullptr;
    if (!key || jclue_getmessage("commands", key->name, &head, &text) != 0 || !text) {
        jclue_clear();
        return;
    }
    // A clue without a heading takes the command's translated label. The cast only fits the type
    // of head; the text is not written to.
    if ((!head || !head[0]) && command->label)
        head = const_cast<char*>(symbol_tr(command->label)->name);
    jclue_writetext(0, head ? head : "", text);
}

void jmenubar_installshell(void)
{
    const t_jm_shell shell{
        [](t_atom_long id, object* front) { interface_process(id, kiv::app::menus::window_of(front)); },
        &jmenu_showcmdclue,
        [] { jclue_clear(); },
        [](long on) { jmenu_inhibitupdates(on); },
    };
    jm_setshell(&shell);
}

void jmenubar_removeshell(void)
{
    jm_setshell(nullptr);
}
