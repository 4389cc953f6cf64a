// A window's Save As runs through the file-dialog layer, with its key, start folder and types.
#pragma once

namespace kiv::app {

void install_window_save_panel();
void uninstall_window_save_panel();

}  // namespace kiv::app
