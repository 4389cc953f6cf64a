// The program's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kiv::app {

struct CommandLine {
    std::optional<int> log_level;    // "--log LEVEL": console sink at that spdlog level
    std::vector<std::string> files;  // files to open
    std::vector<std::string> errors;
};

// Arguments after the program name. Other arguments starting with "-" are ignored.
CommandLine parse_command_line(const std::vector<std::string>& args);

// "trace" .. "off" to 0 .. 6; nullopt for an unknown name.
std::optional<int> log_level_from_name(const std::string& name);

}  // namespace kiv::app
