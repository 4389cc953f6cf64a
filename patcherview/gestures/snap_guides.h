// Alignment guides of the snapping gestures, and their fade.
#pragma once

#include <memory>

#include "overlays/alignment_guide.h"

namespace kiv::patcherview {

// Fades the component out over the time (a copy fades; the component itself goes now).
void fade_out_and_delete(std::unique_ptr<AlignmentGuideComponent>& guide, int milliseconds);

}  // namespace kiv::patcherview
