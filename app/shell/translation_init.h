// The interface language at start-up: the translation files of one language read into the
// translation map.
#pragma once

namespace kiv::app {

// Reads every file of "translations/<code>" (in the support folder, else beside the program) in
// name order, later files replacing earlier entries. Nothing when there is no such folder or the
// code holds anything but letters, digits and '-'.
void translation_init(const char* code);

}  // namespace kiv::app
