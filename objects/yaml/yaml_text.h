// YAML text to dictionaries and back, on yaml-cpp: mappings are dictionaries, sequences atom
// arrays, scalars numbers when they read whole as one, else strings.
#pragma once

#include <cstddef>
#include <string>

#include "kiv/dictionary.h"

namespace kiv::objects {

// A new dictionary from YAML text whose first document is a mapping; null otherwise (also for
// nesting deeper than 256 levels).
t_dictionary* yaml_to_dictionary(const char* text, size_t length);
// The dictionary as a YAML document; false when it cannot be written.
bool dictionary_to_yaml(t_dictionary* d, std::string& out);

}  // namespace kiv::objects
