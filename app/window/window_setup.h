// The look and feel and the document windows the program installs before the toolkit starts.
#pragma once

namespace kiv::app {

// The application look and feel (made by the patcher view layer's toolkit set-up), the look of
// patcher scroll bars, and the window factory when there is a display.
void install_window_services();

}  // namespace kiv::app
