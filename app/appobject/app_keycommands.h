// The application object's key-command tables: "definecommand" stores a command record under a
// key in a group's table, and "lookupcommand" answers it (the patcher view asks for group
// "patcher" and the one-character string of a typed key).
#pragma once

#include "kiv/class.h"
#include "kiv/keycommand.h"

namespace kiv::app {

void add_keycommand_messages(kivclass* c);
// The key of the "insertobj" command that inserts the class, or null.
symbol* keycommand_lookupinsertobj(symbol* classname);
// 1 when the key command runs in a namespace (the patcher view asks it): "keycommandmenu" and "zoomkey" everywhere, every
// command in "box", an "insertobj" only where its class exists.
long interface_keycommand_enabled(const t_keycommand* k, symbol* classnamespace);
// Frees every record and instruction text (the tables last until the application object goes).
void keycommands_clear();

}  // namespace kiv::app
