// The objects console rows may point at: each registered from its first post (when the console
// could attach to it) until it is freed. Each registration has its own id, so a row never
// reaches a later object made at a freed one's address. Safe from any thread.
#pragma once

#include <cstdint>

#include "kiv/types.h"

namespace kiv::app {

// The object's current registration id, or 0 when it is not registered.
uint64_t referent_id(object* x);
// Registers the object under a new id (its present id when it is already registered).
uint64_t referent_add(object* x);
// Forgets the object (it is being freed).
void referent_remove(object* x);
// Forgets every object (the console's end).
void referents_clear();

}  // namespace kiv::app
