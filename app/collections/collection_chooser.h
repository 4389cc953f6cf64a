// The chooser's file database: its searches and the collection names its menu offers.
#pragma once

namespace kiv::app {

// Installs (or takes back) the chooser's file database.
void install_chooser_collections(bool on);

}  // namespace kiv::app
