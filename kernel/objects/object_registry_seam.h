// What objects and their obex need from the object registry (registration, attachment
// and notification), until the registry layer takes these bodies over.
#pragma once

#include "kiv/types.h"

namespace kiv::objects {

// The registry's recursive mutex, which guards reference counts and registration.
void registry_lock();
void registry_unlock();
// Unregisters the object when it is registered; non-zero keeps the object alive.
// Nothing is registered yet: 0.
t_atom_long registry_seam_unregister(void* x);
// Notes a released reference of a registered object. Nothing registered yet: nothing.
void registry_seam_decrement_registered(void* x);
// Detaches the object from every registered object it is attached to as a client.
// No attachments yet: clears the server fields only.
void registry_seam_detach_all(void* x);
// The kernel debug switch (trace posts of registration and attachment).
bool registry_seam_debug();

}  // namespace kiv::objects
