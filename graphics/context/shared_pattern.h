// The shared pattern: a one-pixel checkerboard of black and white, made on first use.
#pragma once

#include "kiv/jgraphics.h"

namespace kiv::graphics {

t_jpattern* shared_pattern();

}  // namespace kiv::graphics
