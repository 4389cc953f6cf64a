// The application object's box colour messages: "boxcolor" and "getboxcolor".
#pragma once

#include "kiv/class.h"

namespace kiv::app {

void add_boxcolor_messages(kivclass* c);

}  // namespace kiv::app
