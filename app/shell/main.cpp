/*
 * Parses the words after the program's name and exits with main_with's result.
 */
#include <string>
#include <vector>

#include "shell/startup.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return kiv::app::main_with(kiv::app::parse_command_line(args));
}
