// The program's console: every console line goes to standard output, as "NAME: TEXT" when it
// has a source object (TEXT alone otherwise), into the log, and, once the kernel is up, into
// the console data that console views read.
#pragma once

#include <string>
#include <vector>

namespace kiv::app {

// Makes the console the kernel's (installed before the kernel starts; idempotent); until
// console_open_rows its lines are kept for the console data.
void console_install();
// The kernel posts to the log alone again.
void console_uninstall();
// From now on classes get their prototypes (and class defaults) as they register: called once
// the kernel, whose own classes have none, has started.
void console_build_prototypes(bool on);
// From now on lines also become rows of the console data (made now): once the kernel is up.
// The lines posted since console_install come first (at most 1000, without their source).
void console_open_rows();

// Keeps the text of every error line posted while it lives (one at a time, main thread).
class ConsoleErrors {
public:
    ConsoleErrors();
    ~ConsoleErrors();
    ConsoleErrors(const ConsoleErrors&) = delete;
    ConsoleErrors& operator=(const ConsoleErrors&) = delete;

    std::vector<std::string> lines() const;
};

}  // namespace kiv::app
