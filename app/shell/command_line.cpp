/*
 * Turns the words after the program name into one CommandLine, with the help text and a file check
 * beside it. parse_command_line walks the words once, left to right: each is trimmed and unquoted,
 * then goes to the first test that fits, so the order of the tests is part of the rules. It prints
 * nothing and opens no file; bad words are collected as errors and parsing goes on. file_problem
 * is a separate step that looks at the disk when called. The functions share no changing state.
 */
#include "shell/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "log/logger.h"

namespace kiv::app {
namespace {

constexpr const char* kDeepLinkScheme = "q52kiv://";

// Outer blanks go first, then one pair of double quotes; blanks inside the quotes stay. A lone
// quote character is left as it is, since a pair needs two characters.
std::string trimmed_unquoted(const std::string& arg)
{
    size_t begin = 0;
    size_t end = arg.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(arg[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(arg[end - 1])))
        --end;
    if (end - begin >= 2 && arg[begin] == '"' && arg[end - 1] == '"') {
        ++begin;
        --end;
    }
    return arg.substr(begin, end - begin);
}

bool is_host_launch_flag(const std::string& a)
{
    if (a == "/sms")
        return true;
    // At least one digit and nothing else must follow the prefix: "jqv_12" fits, while "jqv_" and
    // "jqv_1a" do not and end up as file names.
    if (a.rfind("jqv_", 0) != 0 || a.size() == 4)
        return false;
    for (size_t i = 4; i < a.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(a[i])))
            return false;
    return true;
}

bool is_process_serial_number(const std::string& a)
{
    long high = 0;
    long low = 0;
    char rest = 0;
    // The last %c catches trailing text: "-psn_0_123" converts two values and fits, "-psn_0_123x"
    // converts three and does not.
    return std::sscanf(a.c_str(), "-psn_%ld_%ld%c", &high, &low, &rest) == 2;
}

}  // namespace

std::optional<int> log_level_from_name(const std::string& name)
{
    // The index is the level, so the order must stay: "warn" gives 3. Case counts.
    static constexpr std::array<const char*, 7> names = {"trace", "debug", "info", "warn", "error", "critical", "off"};
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i])
            return int(i);
    return std::nullopt;
}

CommandLine parse_command_line(const std::vector<std::string>& raw)
{
    CommandLine cl;
    // Built from the untouched words before the loop, so it also holds what follows a link or a
    // launch flag.
    for (const std::string& word : raw)
        cl.text += (cl.text.empty() ? "" : " ") + word;
    bool only_files = false;
    for (size_t i = 0; i < raw.size(); ++i) {
        const std::string a = trimmed_unquoted(raw[i]);
        if (only_files) {
            // Nothing is an option here any more: after "--", even "--help" is a file.
            cl.files.push_back(a);
            std::error_code ec;
            cl.parameters.push_back(std::filesystem::absolute(a, ec).string());
        } else if (a == "--") {
            only_files = true;
        } else if (a == "--log") {
            // The word after the first "--log" names the level; an unknown word, or none, is trace.
            int level = 0;
            // The next word is consumed whatever it is: "--log --edit" gives trace and does not
            // turn on editing. A later "--log" also takes its word, though its level is ignored.
            if (i + 1 < raw.size())
                level = log_level_from_name(trimmed_unquoted(raw[++i])).value_or(0);
            if (!cl.log_level)
                cl.log_level = level;
        } else if (a == "--until-idle") {
            cl.until_idle = true;
        } else if (a == "--headless") {
            cl.headless = true;
        } else if (a == "--edit") {
            cl.edit = true;
        } else if (a == "-h" || a == "--help") {
            cl.action = CommandLine::Action::help;
        } else if (a == "--version") {
            // Help wins over version, in either order.
            if (cl.action == CommandLine::Action::run)
                cl.action = CommandLine::Action::version;
        } else if (a.rfind(kDeepLinkScheme, 0) == 0) {
            cl.deeplink = a;
            cl.parameters.push_back(a);
            // Words after the link reach only text.
            break;
        } else if (is_host_launch_flag(a)) {
            cl.host_launch = true;
            cl.parameters.push_back(a);
            break;
        } else if (is_process_serial_number(a)) {
            // Tested before the general "-" case, which would report it as an unknown option.
            continue;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this test and is taken as a file name.
            cl.errors.push_back("unknown option '" + a + "'");
        } else if (a.empty()) {
            cl.errors.push_back("an empty file name");
        } else {
            cl.files.push_back(a);
            cl.parameters.push_back(a);
        }
    }
    return cl;
}

std::string usage_text()
{
    return "Usage: kiv [OPTION]... [FILE]...\n"
           "Start Kiv, load and run each patcher FILE, and keep running until a patch sends\n"
           "'quit' to kiv, or until SIGINT (Ctrl-C) or SIGTERM. With a display each FILE\n"
           "opens in a window of its own (not with --headless or --until-idle).\n"
           "Console lines (what print boxes show, and errors) go to standard output.\n"
           "\n"
           "Options:\n"
           "  --until-idle  end the run when nothing is left to do: no clock is set and\n"
           "                no queued work waits (without FILEs: at once)\n"
           "  --headless    open no window, even with a display\n"
           "  --edit        run as the editing environment: menu bar, toolbars, inspector;\n"
           "                without FILEs, one new patcher in a window\n"
           "  --log LEVEL   also write the log to the terminal, from LEVEL up: trace, debug,\n"
           "                info, warn, error or critical (any other word: trace);\n"
           "                'off' turns all logging off, the log file included\n"
           "  -h, --help    print this help and exit\n"
           "  --version     print the version and exit\n"
           "  --            take every later argument as a FILE\n"
           "\n"
           "A FILE must exist and be readable; a folder, a FIFO or a device is refused.\n"
           "A FILE that does not load is named on standard error with the cause, and the\n"
           "others still run.\n"
           "Without FILEs and without --until-idle, Kiv starts and quits at once.\n"
           "A 'q52kiv://' link ends the arguments.\n"
           "\n"
           "The log file is " +
           kiv::log::log_folder() + kiv::log::log_file_name() +
           "\n(the five runs before are kept beside it).\n"
           "\n"
           "Exit status: 0 when all went well (also after SIGINT or SIGTERM), 1 when a\n"
           "FILE cannot be opened, none of the FILEs loads or Kiv cannot start, 2 for a\n"
           "wrong command line.\n";
}

std::string file_problem(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a regular file passes.
    if (::stat(path.c_str(), &st) != 0)
        return "cannot open '" + path + "': " + std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "cannot open '" + path + "': it is a folder, not a file";
    // A FIFO would block the load until a writer comes, a device may never end.
    if (!S_ISREG(st.st_mode))
        return "cannot open '" + path + "': it is not a regular file";
    // access tests with the real user id, not the effective one.
    if (::access(path.c_str(), R_OK) != 0)
        return "cannot open '" + path + "': " + std::strerror(errno);
    return {};
}

}  // namespace kiv::app
