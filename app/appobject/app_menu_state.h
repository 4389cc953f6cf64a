// The application object's menu state: "updatemenu", "updatecommand", the paste-from flags and
// the enumerated menus it fills (colours, fonts, templates, clippings).
#pragma once

#include "kiv/class.h"
#include "kiv/hashtab.h"
#include "kiv/object.h"

namespace kiv::app {

void add_menu_state_messages(kivclass* c);
// The templates table the last "listtemplates" for "template" filled, or null.
t_hashtab* templates_table();
// The tables freed and the flags back at 0 (the application object's end).
void menu_state_reset();

}  // namespace kiv::app
