// The application object's key-command tables: "definecommand" stores a command record under a
// key in a group's table, and "lookupcommand" answers it (the patcher view asks for group
// "patcher" and the one-character string of a typed key).
#pragma once

#include "kiv/class.h"

namespace kiv::app {

void add_keycommand_messages(kivclass* c);
// Frees every record and instruction text (the tables last until the application object goes).
void keycommands_clear();

}  // namespace kiv::app
