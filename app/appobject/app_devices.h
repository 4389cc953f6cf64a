// The application object's device messages: "checkpatcherversion" and "makeaqvd".
#pragma once

#include "kiv/class.h"

namespace kiv::app {

void add_device_messages(kivclass* c);

}  // namespace kiv::app
