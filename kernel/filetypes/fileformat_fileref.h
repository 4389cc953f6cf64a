#pragma once

namespace kiv::files {

// Points file references at the registry for packages and types (off: their defaults).
void fileref_use_registry(bool on);

}  // namespace kiv::files
