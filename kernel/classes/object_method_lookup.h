// Whether an object answers a selector itself: its own method (classes with flag 0x100000),
// then its class's entry. No attribute, decorator or "anything" fallback.
#pragma once

#include "kiv/class.h"

namespace kiv::objects {

// The entry that answers the selector, or null (also for an invalid object).
messlist* object_lookup_entry(void* x, symbol* s);
// Its method, or null (also when the method is method_false).
method object_lookup_method(void* x, symbol* s);

}  // namespace kiv::objects
