// The look and feel and the document windows the program installs before the toolkit starts.
#pragma once

namespace kiv::app {

// The application look and feel (made by the patcher view layer's toolkit set-up), the look of
// patcher scroll bars, and the window factory when there is a display and the run is not headless.
void install_window_services();

// A headless run ("--headless") opens no window, even with a display: no window factory is
// installed, so views are made without windows. Set before start-up.
void set_headless(bool headless);
bool is_headless();

}  // namespace kiv::app
