// Abstraction arguments substituted into a new box's dictionary.
#pragma once

#include "kiv/jbox.h"
#include "kiv/jpatcher.h"

struct _dictionary;

namespace kiv::patcher {

// Replaces "#1".."#9" references in the entries of d by the patcher's arguments, keeping the
// replaced values under "replaced_args" and freezing the box attributes of those names so that
// saving writes them as they were. "text" is left alone when the box reads its text itself.
void jbox_substitute_arguments(t_jbox* b, t_jpatcher* p, struct _dictionary* d, bool skip_text);

}  // namespace kiv::patcher
