// Shared by the class-word resolution sources.
#pragma once

#include "kiv/types.h"

namespace kiv::patcher {

// Posts "No such object" for the word on behalf of source, then the package that provides
// it or its withdrawn-class entry.
void explain_missing(object* source, symbol* word);

}  // namespace kiv::patcher
