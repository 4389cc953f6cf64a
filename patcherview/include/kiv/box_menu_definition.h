// One item of a menu of the interface definition, as the box menus (circle and inlet menus)
// see it. The application fills these from its menu tables.
#pragma once

#include <string>
#include <vector>

#include "kiv/types.h"

namespace kiv::patcherview {

struct BoxMenuEntry {
    enum Kind { Separator, Command, NoCommand };
    Kind kind = NoCommand;
    symbol* name = nullptr;
    symbol* label = nullptr;
    symbol* target = nullptr;
    // The view's enumerator selector; null for a plain command.
    symbol* enumerator = nullptr;
    bool header = false;
    bool selfFilling = false;
    bool submenu = false;
    // The command's item number; 0 when it has none.
    t_atom_long id = 0;
    // Plain commands: the state the command's enabler gave with the box as target.
    bool enabled = true;
    bool checked = false;
    std::string displayName;
};

// Who reads the menus: fills the items of the named menu, plain commands asked for their state
// with the view as receiver; false when there is no such menu. Installed by the application.
using BoxMenuSource = bool (*)(symbol* menu, object* view, std::vector<BoxMenuEntry>& items);
BoxMenuSource& box_menu_source();

}  // namespace kiv::patcherview
