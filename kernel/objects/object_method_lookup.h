// The least method lookup behind untyped calls: the object's own method (classes with
// flag 0x100000), then its class's entry. The dispatch layer extends it with attribute
// accessors, decorators and the "anything" fallback.
#pragma once

#include "kiv/class.h"

namespace kiv::objects {

// The entry that answers the selector, or null.
messlist* object_lookup_entry(void* x, symbol* s);
// Its method, or null (also when the method is method_false).
method object_lookup_method(void* x, symbol* s);

}  // namespace kiv::objects
