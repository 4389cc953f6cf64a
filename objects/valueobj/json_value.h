// One JSON value of any kind from text: a container as the reader makes it, or a bare
// number, string, literal or null as the one element of an array around it.
#pragma once

#include <string>

#include "kiv/kernel.h"

namespace kiv::objects {

// True with the value in *out (an object atom belongs to the caller); false for text that is
// not one JSON value.
bool json_value_parse(const std::string& text, atom* out);

}  // namespace kiv::objects
