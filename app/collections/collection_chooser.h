// The collection names the chooser's inspector menu offers.
#pragma once

namespace kiv::app {

// Installs (or takes back) the chooser's reader of collection names.
void install_chooser_collections(bool on);

}  // namespace kiv::app
