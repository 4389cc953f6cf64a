// The application object's definition messages (object files, substitutions, help categories,
// file kinds, favourite fonts, single search-path files, default style colours, translation).
#pragma once

#include "kiv/class.h"

namespace kiv::app {

void add_definition_messages(kivclass* c);

}  // namespace kiv::app
