// The program's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kiv::app {

struct CommandLine {
    enum class Action { run, help, version };
    Action action = Action::run;
    std::optional<int> log_level;    // "--log LEVEL": console sink at that spdlog level
    std::vector<std::string> files;  // files to open, in order
    bool until_idle = false;         // "--until-idle": the run ends when nothing is left to do
    bool headless = false;           // "--headless": no window opens, even with a display
    bool edit = false;               // "--edit": the kernel starts as the editing environment
    std::string deeplink;            // a "q52kiv://" link, when one ended the arguments
    bool host_launch = false;        // "/sms" or "jqv_N": started by the host sequencer
    std::vector<std::string> errors; // usage errors: the program says each and stops
    std::string text;                // every argument, joined by blanks
    std::vector<std::string> parameters;  // the application's own: files, link, launch flag
};

// Arguments after the program name. Each is trimmed and unquoted first. "--log" takes the next
// word as a level name (an unknown word, or none, is trace; only the first "--log" counts);
// "--until-idle" ends the run once no clock is set and no queued work waits; "--headless" opens
// no window; "--edit" starts the editing environment; a deep link or the host-sequencer flag ends the arguments; "--" makes every later
// argument a file; "-psn_N_N" (a process serial number) is skipped; any other argument
// starting with "-" is an error. The arguments that are not the program's options are the
// parameters, files after "--" made absolute.
CommandLine parse_command_line(const std::vector<std::string>& args);

// "trace" .. "off" to 0 .. 6; nullopt for an unknown name.
std::optional<int> log_level_from_name(const std::string& name);

// The text of "--help".
std::string usage_text();

// Why a file named on the command line cannot be opened ("" when it can be read).
std::string file_problem(const std::string& path);

}  // namespace kiv::app
