// A new patcher (not shown) made from a text of attributes such as "@defrect 0 0 100 100".
#pragma once

#include "kiv/dictionary.h"
#include "kiv/object.h"

namespace kiv::app {

// Null when the text does not parse or the patcher cannot be made.
object* patcher_from_attributes(const char* text);
// A new patcher (not shown) made from the attribute dictionary, which is freed here; null when
// there is none or the patcher cannot be made.
object* patcher_from_dictionary(t_dictionary* d);

}  // namespace kiv::app
