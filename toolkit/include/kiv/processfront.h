#pragma once
// Bringing the program to the front: what sysprocess_activate and sysprocess_isfront answer
// for the program's own process (start-up installs it).

namespace kiv::toolkit {

void install_process_activation();

}  // namespace kiv::toolkit
