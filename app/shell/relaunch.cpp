#include "shell/relaunch.h"

#include <climits>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kiv/core.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "shell/run_loop.h"

extern char** environ;

namespace {

std::string own_program()
{
    char buf[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The helper at its fixed place: "relaunch" in the support folder.
std::string helper()
{
    char buf[MAX_PATH_CHARS] = {};
    const short support = path_getsupportpath();
    if (support == 0 || path_toabsolutesystempath(support, "relaunch", buf) != 0)
        return {};
    return access(buf, X_OK) == 0 ? std::string(buf) : std::string();
}

}  // namespace

long cocoa_utils_relaunchkiv(void)
{
    // A helper already waits for this quit: a second one would start a second program.
    static bool s_started = false;
    if (s_started && kiv::app::quit_requested())
        return 0;
    const std::string tool = helper();
    const std::string program = own_program();
    if (tool.empty() || program.empty())
        return -1;
    std::string pid = std::to_string(getpid());
    std::vector<std::string> words{tool, program, pid};
    // The editing environment comes back as the editing environment.
    if (kiv_target_flags_get() & KIV_TARGET_EDITOR)
        words.emplace_back("--edit");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    if (auto* app = static_cast<object*>(gensym("kiv")->binding))
        object_method(app, gensym("quitnow"));
    if (kiv::app::quit_requested()) {
        s_started = true;
        return 0;
    }
    // The quit was cancelled (a window stayed open): the waiting helper would otherwise start
    // the program again whenever it ends later.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}
