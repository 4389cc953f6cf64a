// The atom cache of the value frame: scratch room that grows by doubling and never shrinks,
// taken with a try-lock so that a second user at the same time gets a private block.
#pragma once

#include "kiv/kernel.h"

namespace kiv::objects {

kivclass* atom_cache_class();
// A new empty cache (nobox class "arrayobj_atomcache").
void* atom_cache_new();
// At least count atoms: the cache's buffer, locked for the caller, or a new zeroed block when
// the cache is busy; null when no room can be had.
atom* atom_cache_acquire(void* cache, long count);
// Unlocks the cache when buffer is its own, else frees the block.
void atom_cache_release(void* cache, atom* buffer);

}  // namespace kiv::objects
