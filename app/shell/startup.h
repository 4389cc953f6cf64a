// Start-up and shutdown of the program.
#pragma once

#include <optional>

#include "shell/command_line.h"

namespace kiv::app {

// What the program does with its command line: prints the help or the version, refuses a
// wrong command line or a file it cannot open (one line on standard error each), or runs.
// Returns the exit code.
int main_with(const CommandLine& cl);

// Starts the program, opens the files given, runs until the end and shuts down; the exit code.
int run(const CommandLine& cl);

// The early phase: the kernel's view of the application, the main-thread triggers, the
// locale, the safe-mode check, the kernel, the application object. 0, or the exit code when
// the program can't start. `editing` starts the kernel as the editing environment.
int kiv_early_startup(std::optional<int> console_log_level, bool editing = false);
// The main phase: every layer, the start-up folders, MIDI, the audio engine, the interface
// definition; 0 (also in the standalone case), or 1 when the patcher layer can't start (then the
// caller shuts down with kiv_shutdown).
long kiv_startup();
// Saves state, stops the scheduler and the kernel.
void kiv_shutdown();

// The phases for in-process use: early and main phase with the command line's text, then the
// main-thread handlers; returns 0 or the exit code. stop_layers shuts down and frees them.
int start_layers(const CommandLine& cl);
void stop_layers();

}  // namespace kiv::app
