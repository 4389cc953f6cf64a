// Notifications sent by the containers (linked list, hash table), and the observer through
// which tests watch them.
#pragma once

#include "kiv/types.h"

namespace kiv::objects {

// Shows the notification to the container observer, then sends it with object_notify.
void container_notify(void* server, symbol* message, void* data);

// Test support: the container observer sees every container notification first; null removes.
using notify_observer = void (*)(void* server, symbol* message, void* data);
void set_notify_observer(notify_observer observer);
notify_observer current_notify_observer();

}  // namespace kiv::objects
