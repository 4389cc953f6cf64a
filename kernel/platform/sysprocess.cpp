// Launching programs with an argument vector (no shell), finding them through /proc,
// testing and ending them.
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/path.h"
#include "kiv/sysmem.h"
#include "kiv/sysprocess.h"
#include "kiv/systhread.h"
#include "platform/sysprocess_args.h"

// Turns a path into an executable, starts it, finds a running process by its executable, and tests
// or ends a process by id. Launching and searching both resolve their path with
// sysprocess_execpath, so a bundle folder stands for the program inside it. Testing and killing
// both use collect(), which reaps a finished child as a side effect, so the exit status of a child
// can be had only once. The window questions go to two hooks that are null until installed.
extern char** environ;

namespace {

constexpr size_t kPathMax = 2048;

std::atomic<long (*)(t_atom_long)> s_activate_hook{nullptr};
std::atomic<long (*)()> s_isfront_hook{nullptr};

// Only positive ids name one process: kill and waitpid read 0 and negative ids as groups.
bool names_a_process(t_atom_long pid)
{
    // The upper bound keeps the later cast to pid_t from wrapping: 4294967297 would otherwise
    // become process 1.
    return pid > 0 && pid <= INT_MAX;
}

std::string exe_link(t_atom_long pid)
{
    return "/proc/" + std::to_string(pid) + "/exe";
}

// The target of /proc/<pid>/exe, or empty.
std::string process_path(t_atom_long pid)
{
    char buf[kPathMax];
    // readlink adds no terminator, so the string is built from the returned length. Linux appends
    // " (deleted)" to the target once the executable has been unlinked, and such a process no
    // longer matches its old path.
    const ssize_t n = ::readlink(exe_link(pid).c_str(), buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool is_executable_file(const std::string& p)
{
    struct stat st;
    // Directories can pass the X_OK test too, hence the check for a regular file.
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// A bundle folder's executable: Contents/Linux-x86_64/<name without suffix>.
std::string bundle_executable(const std::string& folder)
{
    // For "/apps/Foo.app/" the trailing slash goes, then the folders before the last one, then the
    // suffix, which leaves "Foo" and the file /apps/Foo.app/Contents/Linux-x86_64/Foo. A dot at
    // the very start is part of the name and stays.
    std::string name = folder;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    const std::string exe = folder + "/Contents/Linux-x86_64/" + name;
    return is_executable_file(exe) ? exe : std::string();
}

// waitpid without waiting: the pid when collected now (status set), 0 when still running,
// -1 with errno otherwise.
pid_t collect(t_atom_long pid, int* status)
{
    int st = 0;
    pid_t r;
    do
        r = ::waitpid(static_cast<pid_t>(pid), &st, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r > 0 && status)
        *status = st;
    return r;
}

}  // namespace

extern "C" {

// Returns 1 only when a bundle's executable was found. An ordinary path also gives 0, so callers
// must look at out[0] to tell failure from success. The out buffer must hold kPathMax bytes.
long sysprocess_execpath(const char* path, char* out)
{
    if (!out)
        return 0;
    out[0] = '\0';
    if (!path || !*path)
        return 0;
    // Cutting the input to kPathMax - 1 characters is what lets the final copy, terminator
    // included, fit in out.
    std::string p(path, strnlen(path, kPathMax - 1));
    if (p[0] != '/') {
        char native[kPathMax] = "";
        if (path_nameconform(p.c_str(), native, PATH_STYLE_NATIVE, PATH_TYPE_BOOT) != 0 || native[0] != '/')
            return 0;
        p = native;
    }
    struct stat st;
    // A folder without a matching executable falls through, and its own path is written with a
    // result of 0.
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        const std::string exe = bundle_executable(p);
        if (!exe.empty() && exe.size() < kPathMax) {
            std::memcpy(out, exe.c_str(), exe.size() + 1);
            return 1;
        }
    }
    std::memcpy(out, p.c_str(), p.size() + 1);
    return 0;
}

KIV_EXPORT t_atom_long sysprocess_launch_withflags(const char* path, const char* arguments, long)
{
    char exe[kPathMax];
    sysprocess_execpath(path, exe);
    // A path that cannot be resolved answers 0, while a failed spawn answers -1.
    if (!exe[0])
        return 0;
    const std::vector<std::string> words = kiv::sysprocess::split_arguments(arguments, SYSPROCESS_MAX_ARGS);
    // These pointers borrow from exe and words, so neither may change or go away before
    // posix_spawn returns.
    std::vector<char*> argv;
    argv.push_back(exe);
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    // The program gets the standard streams only, not the files and pipes this one has open.
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    pid_t pid = 0;
    const bool spawned = ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
                         ::posix_spawn(&pid, exe, &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    return spawned ? pid : -1;
}

KIV_EXPORT t_atom_long sysprocess_launch(const char* path, const char* arguments)
{
    return sysprocess_launch_withflags(path, arguments, 0);
}

KIV_EXPORT t_atom_long sysprocess_getid(const char* path)
{
    char exe[kPathMax];
    sysprocess_execpath(path, exe);
    if (!exe[0])
        return 0;
    // The system names a process's executable by its real path.
    char real[PATH_MAX];
    // /proc shows link targets fully resolved, so a path through a symbolic link would never match
    // without realpath.
    const std::string wanted = ::realpath(exe, real) ? real : exe;
    DIR* d = ::opendir("/proc");
    if (!d)
        return 0;
    t_atom_long found = 0;
    while (const dirent* e = ::readdir(d)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Only names that are a number to the last character are processes; "self" parses as 0 and
        // is skipped.
        if (pid <= 0 || *end)
            continue;
        // Readdir order is not relied on: the lowest matching id wins, and the cheap comparison
        // comes first to spare a readlink.
        if ((found == 0 || pid < found) && process_path(pid) == wanted)
            found = pid;
    }
    ::closedir(d);
    return found;
}

KIV_EXPORT t_atom_long sysprocess_getcurrentid(void)
{
    return ::getpid();
}

KIV_EXPORT long sysprocess_isrunning_with_returnvalue(t_atom_long pid, int* status)
{
    if (!names_a_process(pid))
        return 0;
    // Signal 0 only probes. A failure other than ESRCH, such as EPERM for another user's process,
    // still means that the process exists.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return 0;
    const pid_t r = collect(pid, status);
    // An ended but uncollected child still passes the probe above, so waitpid has to decide.
    // ECHILD means the process is not a child of this one, and then the probe's answer stands.
    return r == 0 || (r < 0 && errno == ECHILD) ? 1 : 0;
}

KIV_EXPORT long sysprocess_isrunning(t_atom_long pid)
{
    return sysprocess_isrunning_with_returnvalue(pid, nullptr);
}

KIV_EXPORT long sysprocess_kill(t_atom_long pid)
{
    if (!names_a_process(pid))
        return -1;
    // A child that has ended already is collected now; one that runs answers 0.
    const pid_t before = collect(pid, nullptr);
    if (before > 0)
        return 0;
    if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0)
        return -1;
    // A killed child takes a moment to end; collect it within a second. Another waiter (a
    // watcher's thread) may collect it first.
    for (int i = 0; i < 1000; ++i) {
        const pid_t r = collect(pid, nullptr);
        if (r > 0)
            return 0;
        // If before was 0 this was a running child, so ECHILD now means that another waiter
        // collected it. The end of a process that was never a child cannot be seen through
        // waitpid, and the answer is -1.
        if (r < 0)
            return before == 0 && errno == ECHILD ? 0 : -1;
        // Negative counts are microseconds, so this is 1 ms, and 1000 rounds make about a second.
        systhread_sleep(-1000);
    }
    return -1;
}

KIV_EXPORT long sysprocess_activate(t_atom_long pid)
{
    // Loaded once, so the pointer tested is the pointer called even if the hook is replaced
    // meanwhile.
    const auto hook = s_activate_hook.load(std::memory_order_acquire);
    return hook ? hook(pid) : -1;
}

KIV_EXPORT long sysprocess_isfront(void)
{
    const auto hook = s_isfront_hook.load(std::memory_order_acquire);
    return hook ? hook() : 0;
}

void sysprocess_set_window_hooks(long (*activate)(t_atom_long pid), long (*isfront)(void))
{
    s_activate_hook.store(activate, std::memory_order_release);
    s_isfront_hook.store(isfront, std::memory_order_release);
}

// On success the caller owns the string and releases it with sysmem_freeptr; on failure *path is
// null.
KIV_EXPORT long sysprocess_getpath(t_atom_long pid, char** path)
{
    if (!path)
        return -1;
    *path = nullptr;
    const std::string p = names_a_process(pid) ? process_path(pid) : std::string();
    if (p.empty())
        return -1;
    *path = sysmem_newptr(p.size() + 1);
    if (!*path)
        return -1;
    std::memcpy(*path, p.c_str(), p.size() + 1);
    return 0;
}

KIV_EXPORT long sysprocess_fitsarch(t_atom_long pid)
{
    if (!names_a_process(pid))
        return 0;
    const int fd = ::open(exe_link(pid).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    unsigned char ident[EI_NIDENT] = {};
    // A file shorter than the identification bytes fails here rather than being judged on the
    // zeros.
    const bool read_all = ::read(fd, ident, sizeof(ident)) == static_cast<ssize_t>(sizeof(ident));
    ::close(fd);
    return read_all && std::memcmp(ident, ELFMAG, SELFMAG) == 0 && ident[EI_CLASS] == ELFCLASS64 ? 1 : 0;
}

}  // extern "C"
