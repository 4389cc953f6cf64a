// The program's inspector windows and sidebar drawer.
#pragma once

#include "kiv/types.h"

namespace kiv::app {

// Makes the classes and gives patcher views their drawer messages and "inspector" command.
void install_drawer();
// Opens the view's drawer on its default tab.
void open_default_drawer(object* view);

}  // namespace kiv::app
