// JSON text of single values, for the layers that show or store values as text.
#pragma once

#include <optional>
#include <string>

#include "kiv/types.h"

namespace kiv::json {

// The atom array / dictionary as indented JSON text; nothing when no text could be made.
std::optional<std::string> atomarray_json_text(void* arr);
std::optional<std::string> dictionary_json_text(void* d);

}  // namespace kiv::json
