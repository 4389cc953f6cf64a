// Start-up and shutdown of the program.
#pragma once

#include "shell/command_line.h"

namespace kiv::app {

// Starts the kernel and the layers that exist, opens the files given; returns the exit code.
int run(const CommandLine& cl);

}  // namespace kiv::app
