// Notifications sent by the containers. They go to the object layer's object_notify; until the
// registry delivers them to attached clients, an observer (tests) can watch them here.
#pragma once

#include "kiv/types.h"

namespace kiv::data {

// Sees every container notification before object_notify does; null removes it.
using notify_observer = void (*)(void* server, symbol* message, void* data);
void set_notify_observer(notify_observer observer);

// Notifies the server's clients of message with data.
void container_notify(void* server, symbol* message, void* data);

}  // namespace kiv::data
