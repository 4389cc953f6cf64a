// What the application does with its parameters once it has started: opens files, hands a
// "q52kiv://" link to the application object, marks a launch by the host sequencer.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kiv::app {

// For each parameter in order (trimmed, enclosing quotes removed): a "q52kiv://domain/name/.."
// link sends "deeplink domain name" (name unescaped) to the object bound to "kiv", or warns
// when it has no path, and ends processing; "/sms" or "jqv_N" sets g_kiv_arvostartup and ends
// processing; "-psn_N_N" and other words starting with "-" are skipped; anything else is a file
// path: one that does not resolve writes "Kiv: unable to open PATH" to the log, others go to
// open_file.
void process_command_line(const std::vector<std::string>& parameters,
                          const std::function<bool(const std::string& path)>& open_file);

// Splits a command line at blanks, with quoted strings kept whole.
std::vector<std::string> split_command_line(const std::string& text);

}  // namespace kiv::app
