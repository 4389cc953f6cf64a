/* Default-settings skins: the attributes of the "defaults" object saved to and loaded from
   named ".kivdefaults" files of the "default-settings" folder on the search path, through the
   messages "loadskin" and "saveskin" of the "defaults" class. Main thread only. */
#pragma once

#include "kiv/object.h"

namespace kiv::app {

/* Files the methods' registration hook for the "defaults" class and adds them to the class
   when it has already registered. */
void skins_install();

}  // namespace kiv::app
