// Whether an object answers a selector itself: its own method (classes with flag 0x100000),
// then its class's entry. No attribute, decorator or "anything" fallback.
#pragma once

#include "classes/method_call.h"
#include "kiv/class.h"

namespace kiv::objects {

// The entry that answers the selector, or null (also for an invalid object).
messlist* object_lookup_entry(void* x, symbol* s);
// Its method, or null (also when the method is method_false).
method object_lookup_method(void* x, symbol* s);

// The word count of a caller that does not say how many words it gave (C callers).
constexpr t_atom_long kUnknownWordCount = -1;
// The dispatch of object_method: the words after the object, of which the caller gave
// `given` (kUnknownWordCount: not known).
void* object_method_dispatch(void* x, symbol* s, const method_words& words, t_atom_long given);

}  // namespace kiv::objects
