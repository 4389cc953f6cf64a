// The content sniffers of the file format registry.
#pragma once

#include "kiv/fileformat.h"

namespace kiv::files {

// Installs the built-in sniffers, in the order in which they are tried.
void install_builtin_sniffers();

}  // namespace kiv::files
