// The indented text form of a dictionary, as the console shows it.
#pragma once

#include <optional>
#include <string>

#include "kiv/types.h"

namespace kiv::dictionaries {

// One "key: values" line per key in insertion order, nested dictionaries three spaces deeper
// on the lines after their key; line feeds between lines, none at the end. Nothing for a null
// dictionary.
std::optional<std::string> dictionary_text(void* d);

}  // namespace kiv::dictionaries
