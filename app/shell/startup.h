// Start-up and shutdown of the program.
#pragma once

#include "shell/command_line.h"

namespace kiv::app {

// What the program does with its command line: prints the help or the version, refuses a
// wrong command line or a file it cannot open (one line on standard error each), or runs.
// Returns the exit code.
int main_with(const CommandLine& cl);

// Starts the kernel and the layers that exist, opens the files given; returns the exit code.
int run(const CommandLine& cl);

// The start-up and shutdown steps of run: the kernel, the patcher and objects layers and the
// application object. start_layers returns 0, or the exit code when the program can't start.
int start_layers(const CommandLine& cl);
void stop_layers();

}  // namespace kiv::app
