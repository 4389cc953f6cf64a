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
            if (i + 1 >= args.size()) {
                cl.errors.push_back("--log needs a level: trace, debug, info, warn, error, critical or off");
                continue;
            }
            const std::string& name = args[++i];
            if (auto level = log_level_from_name(name))
                cl.log_level = level;
            else
                cl.errors.push_back("unknown log level '" + name + "'");
        } else if (!a.empty() && a[0] == '-') {
            continue;
        } else {
            cl.files.push_back(a);
        }
    }
    return cl;
}

}  // namespace kiv::app
