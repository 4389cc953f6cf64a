// Allocation of an instance with bytes of the caller's after it, in the same block.
#pragma once

#include <cstddef>

#include "kiv/class.h"

namespace kiv::objects {

// As object_alloc, with tail bytes (not cleared) after the class's instance size; they go
// with the instance's memory when it is freed.
void* object_alloc_tail(kivclass* c, std::size_t tail);

}  // namespace kiv::objects
