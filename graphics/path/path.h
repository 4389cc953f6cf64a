// Path objects, and what the path builders share.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "kiv/jgraphics.h"

struct _jpath {
    juce::Path path;
};

namespace kiv::graphics {

// Appends a shape built in user coordinates through the user transform, as a sub-path of its
// own, or (join) with its start joined by a line to the current point of a path that is not
// empty.
void append_user_shape(t_jgraphics* g, const juce::Path& shape, bool join = false);

// A new path object holding the path.
t_jpath* path_new(juce::Path path);

}  // namespace kiv::graphics
