// Box text completion in the patcher view.
#pragma once

namespace kiv::patcherview {
// Gives every later box text edit the completion popup when the box offers a provider.
void install_box_autocompletion();
}  // namespace kiv::patcherview
