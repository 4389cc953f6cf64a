// Where the print boxes' popups go: the records of the console layer until the program
// routes them to the application's popups.
#pragma once

namespace kiv::console {

// From now on print popups are made, shown and freed through the core interface; false goes
// back to the records.
void use_core_popups(bool on);

}  // namespace kiv::console
