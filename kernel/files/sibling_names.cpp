// The names of the temporary files a save writes beside its file, and the removal of those a
// save killed part-way left behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <string>
#include <string_view>

#include "files/fileops_internal.h"

namespace kiv::files {
namespace {

constexpr std::string_view kTempMark = ".kivtmp-";

struct Machine {
    std::string name;
    bool knows_namespace = false;
};

// The host name, with the PID namespace after a '~' ("<host>~<inode>"): a process id means
// something only within both. Just the host name when the namespace cannot be read.
Machine this_machine_now()
{
    char host[HOST_NAME_MAX + 1] = {};
    Machine m;
    m.name = ::gethostname(host, sizeof host - 1) == 0 && host[0] ? host : "localhost";
    for (char& c : m.name)
        if (c == '/')
            c = '_';
    struct stat st;
    if (::stat("/proc/self/ns/pid", &st) == 0) {
        m.name += "~" + std::to_string(st.st_ino);
        m.knows_namespace = true;
    }
    return m;
}

const Machine& this_machine()
{
    static const Machine machine = this_machine_now();
    return machine;
}

// A decimal number of the whole text as this scheme writes it: digits, no leading zero.
bool parse_count(std::string_view text, long& out)
{
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

// The process id in a temporary name's tail "<machine>-<pid>-<n>", when the name was made
// on this machine and in this PID namespace; 0 otherwise (the older "<pid>-<n>" names no
// machine: it may be another's sharing the folder).
long local_pid(std::string_view tail)
{
    const size_t last = tail.rfind('-');
    long n = 0;
    if (last == std::string_view::npos || !parse_count(tail.substr(last + 1), n))
        return 0;
    const std::string_view rest = tail.substr(0, last);
    const size_t dash = rest.rfind('-');
    long pid = 0;
    if (dash == std::string_view::npos || rest.substr(0, dash) != this_machine().name ||
        !parse_count(rest.substr(dash + 1), pid))
        return 0;
    return pid;
}

bool process_gone(long pid)
{
    return pid <= INT_MAX && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string sibling_name(const std::string& folder, const std::string& base, unsigned counter)
{
    return folder + "." + base + std::string(kTempMark) + this_machine().name + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter);
}

void remove_stale_siblings(const std::string& folder, const std::string& base)
{
    // Without the PID namespace a process id cannot be told ended.
    if (!this_machine().knows_namespace)
        return;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const std::string prefix = "." + base + std::string(kTempMark);
    const uid_t me = ::geteuid();
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
            continue;
        const long pid = local_pid(name.substr(prefix.size()));
        if (pid == 0 || !process_gone(pid))
            continue;
        // Only plain files of this user: a left-over temporary copy, nothing else of that name.
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == me)
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace kiv::files
