// What the editor's box classes read alike from the box dictionary they are made from.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/jpatcher.h"

namespace kiv::editor {

// The patcher the box is made in (the dictionary's "#P"), or null.
t_jpatcher* patcher_in(t_dictionary* d);

}  // namespace kiv::editor
