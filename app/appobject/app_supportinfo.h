// The support-information record's two messages of the application object.
#pragma once

#include "kiv/class.h"

namespace kiv::app {

// "copysupportinfotoclipboard" and "getsupportinfo".
void add_supportinfo_messages(kivclass* c);

}  // namespace kiv::app
