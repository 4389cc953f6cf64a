// The application object's Window-menu messages: "listwindows" fills the menu, "window" (and
// its submenu forms) brings the chosen window to the front, "updatemenu" sets the command states
// before a menu opens.
#pragma once

#include "kiv/class.h"

namespace kiv::app {

void add_window_menu_messages(kivclass* c);

}  // namespace kiv::app
