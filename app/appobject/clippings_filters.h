// The clippings menus' filters (0 shows the file in the menu) and the snippet type they read.
#pragma once

#include "kiv/types.h"

namespace kiv::app {

// Box domain: a ".kivpat" file, or a ".kivsnip" without a snippet type.
long clippings_filter_box(unsigned int type, const char* name, short path);
// "dsp.wom": a 'gDSP' file, or a snippet of type "womaudio".
long clippings_filter_dsp(unsigned int type, const char* name, short path);
// "zyt.wom": a 'gZYT' file, or a snippet of type "womvexlin".
long clippings_filter_zyt(unsigned int type, const char* name, short path);
// A snippet file's type ("patcher" "snippetinfo" "type"); the empty symbol when any level is
// missing or the file cannot be read.
symbol* snippet_type(const char* name, short path);

}  // namespace kiv::app
