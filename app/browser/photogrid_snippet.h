// The thumbnail of a snippet file: the image its patcher's "snippetinfo" keeps as base64 text.
#pragma once

#include "kiv/jgraphics.h"

namespace kiv::app::browser {

// A surface of the snippet file's image, or null when the file is no such snippet or the image
// does not decode; the caller destroys it.
t_jsurface* photogrid_snippet_surface(const char* name, short path);

}  // namespace kiv::app::browser
