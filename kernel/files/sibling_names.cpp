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

std::string host_name()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "localhost";
    std::string host(name);
    for (char& c : host)
        if (c == '/')
            c = '_';
    return host;
}

const std::string& this_host()
{
    static const std::string host = host_name();
    return host;
}

// A decimal number of the whole text, 0 or more.
bool parse_count(std::string_view text, long& out)
{
    if (text.empty())
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

// The process id in a temporary name's tail "<host>-<pid>-<n>" (or the older "<pid>-<n>"),
// when the name was made on this machine; 0 otherwise.
long local_pid(std::string_view tail)
{
    const size_t last = tail.rfind('-');
    long n = 0;
    if (last == std::string_view::npos || !parse_count(tail.substr(last + 1), n))
        return 0;
    const std::string_view rest = tail.substr(0, last);
    const size_t dash = rest.rfind('-');
    long pid = 0;
    if (dash == std::string_view::npos)
        return parse_count(rest, pid) ? pid : 0;
    if (rest.substr(0, dash) != this_host() || !parse_count(rest.substr(dash + 1), pid))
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
    return folder + "." + base + std::string(kTempMark) + this_host() + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter);
}

void remove_stale_siblings(const std::string& folder, const std::string& base)
{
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
