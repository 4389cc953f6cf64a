#include "gestures/editing_gestures.h"

namespace kiv::patcherview {

EditingGestures::EditingGestures() = default;
EditingGestures::~EditingGestures() = default;

// Connecting and re-connecting cords.

// Moving and sizing boxes.

// Duplication, extraction and box groups.

std::unique_ptr<MouseGestures> make_editing_gestures()
{
    return std::make_unique<EditingGestures>();
}

}  // namespace kiv::patcherview
