/*
 * Builds the editing gestures object and hands it to the caller, who owns it.
 */
#include "gestures/editing_gestures.h"

namespace kiv::patcherview {

EditingGestures::EditingGestures() = default;
EditingGestures::~EditingGestures() = default;

std::unique_ptr<MouseGestures> make_editing_gestures()
{
    return std::make_unique<EditingGestures>();
}

}  // namespace kiv::patcherview
