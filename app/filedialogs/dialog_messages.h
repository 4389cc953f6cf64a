// The application object's dialog messages: "setdialogpath", "setdlgtofilepath" and
// "getsetdlgtofilepath".
#pragma once

#include "kiv/class.h"

namespace kiv::app {

void add_dialog_messages(kivclass* c);

}  // namespace kiv::app
