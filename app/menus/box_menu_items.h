// Lets the box menus of patcher views read the interface definition's menus.
#pragma once

namespace kiv::app {

void install_box_menu_items();

}  // namespace kiv::app
