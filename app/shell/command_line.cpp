#include "shell/command_line.h"

#include <array>

namespace kiv::app {

std::optional<int> log_level_from_name(const std::string& name)
{
    static constexpr std::array<const char*, 7> names = {"trace", "debug", "info", "warn", "error", "critical", "off"};
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i])
            return int(i);
    return std::nullopt;
}

CommandLine parse_command_line(const std::vector<std::string>& args)
{
    CommandLine cl;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--log") {
            // The word after the first "--log" names the level; an unknown word, or none, is trace.
            int level = 0;
            if (i + 1 < args.size())
                level = log_level_from_name(args[++i]).value_or(0);
            if (!cl.log_level)
                cl.log_level = level;
        } else if (!a.empty() && a[0] == '-') {
            continue;
        } else {
            cl.files.push_back(a);
        }
    }
    return cl;
}

}  // namespace kiv::app
