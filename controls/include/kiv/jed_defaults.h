// The text editor's default font, which text windows and code boxes start with.
#pragma once

#include "kiv/symbol.h"

namespace kiv::controls {

// The toolkit's default monospaced font.
symbol* jed_default_fontname();
// 12 points.
double jed_default_fontsize();

}  // namespace kiv::controls
