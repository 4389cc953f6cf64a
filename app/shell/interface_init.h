// The interface definition at start-up: the named interface colours, the commands and menus,
// and the themes.
#pragma once

namespace kiv::app {

// Finds the "interfaces" folder (in the support folder, else beside the program), reads
// "kivcolors.json" and the commands and menus of "kivinterface.json" from it, sets up the themes
// and fixes the ids of the application's own commands; without the folder it posts an error and
// does nothing else. The command line decides whether the host's theme is taken over.
void interface_init(const char* commandline);

}  // namespace kiv::app
