/*
 * Answers questions about the machine and the process from uname, sysconf, environ and files under
 * /proc and /etc. The file-based queries fetch text through read_system_file and hand it to
 * parsers that touch no system state. Where the first source fails, a query falls back to a second
 * one or to an empty, zero or minimal value. Nothing is cached, so a repeated call asks the system
 * again.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>

extern char** environ;

namespace kiv::platform {
namespace {

constexpr int kPartLimit = 999999;

// The decimal digits at the front of s, advancing it; -1 when there are none.
int take_number(std::string_view& s)
{
    if (s.empty() || s[0] < '0' || s[0] > '9')
        return -1;
    int value = 0;
    while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
        // Clamping at each step keeps the product within int (at most 9999999), while the
        // remaining digits are still consumed so that the caller finds the dot after them.
        value = std::min(kPartLimit, value * 10 + (s[0] - '0'));
        s.remove_prefix(1);
    }
    return value;
}

std::string read_file(const char* name, std::size_t limit = 1 << 20)
{
    return read_system_file(name, limit);
}

// An os-release value: quotes taken off, backslash escapes resolved.
std::string os_release_value(std::string_view v)
{
    // Trailing blanks and a carriage return go first, so they cannot end up in an unquoted value.
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.remove_suffix(1);
    char quote = 0;
    if (!v.empty() && (v[0] == '"' || v[0] == '\'')) {
        quote = v[0];
        v.remove_prefix(1);
    }
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The closing quote ends the value; whatever follows it on the line is dropped.
        if (quote && v[i] == quote)
            break;
        // A backslash makes the next character literal, even a quote, except inside single quotes.
        // One at the very end has nothing to escape and is kept.
        if (v[i] == '\\' && quote != '\'' && i + 1 < v.size())
            ++i;
        out += v[i];
    }
    return out;
}

utsname uname_fields()
{
    utsname u{};
    // Zeroed fields read as empty strings, which is how a failure reaches the callers.
    if (uname(&u) != 0)
        std::memset(&u, 0, sizeof(u));
    return u;
}

}  // namespace

std::string read_system_file(const char* name, std::size_t limit)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return {};
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        // Never asks for more than is left: a limit of 5000 reads 4096 bytes, then at most 904. A
        // short last read puts the stream in a failed state, but gcount still reports its bytes
        // and they are kept.
        in.read(buffer, static_cast<std::streamsize>(std::min(sizeof(buffer), limit - text.size())));
        if (in.gcount() <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return text;
}

KernelVersion parse_kernel_release(std::string_view release)
{
    KernelVersion v;
    int* parts[] = {&v.major, &v.minor, &v.patch};
    // "6.1.0-18-amd64" fills 6, 1 and 0; "6.1-rc2" stops at the dash after 1 and leaves patch at
    // 0.
    for (std::size_t i = 0; i < 3; ++i) {
        const int n = take_number(release);
        if (n < 0)
            break;
        *parts[i] = n;
        if (release.empty() || release[0] != '.')
            break;
        release.remove_prefix(1);
    }
    return v;
}

std::string parse_os_release(std::string_view text)
{
    std::string pretty, name, version;
    while (!text.empty()) {
        // A last line without a newline gives npos, which the clamp turns into the rest of the
        // text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The line is consumed before any check can skip it, so the loop always advances.
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || line.empty() || line[0] == '#')
            continue;
        const std::string_view key = line.substr(0, eq);
        if (key == "PRETTY_NAME")
            pretty = os_release_value(line.substr(eq + 1));
        else if (key == "NAME")
            name = os_release_value(line.substr(eq + 1));
        else if (key == "VERSION")
            version = os_release_value(line.substr(eq + 1));
    }
    if (!pretty.empty())
        return pretty;
    if (!version.empty() && !name.empty())
        return name + " " + version;
    return name;
}

uint64_t parse_meminfo_total(std::string_view text)
{
    constexpr std::string_view key = "MemTotal:";
    std::size_t at = 0;
    // Only a match at the start of a line counts; one in the middle of a line is stepped over and
    // the search goes on.
    while ((at = text.find(key, at)) != std::string_view::npos && at != 0 && text[at - 1] != '\n')
        at += key.size();
    if (at == std::string_view::npos)
        return 0;
    std::string_view rest = text.substr(at + key.size());
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t'))
        rest.remove_prefix(1);
    uint64_t kb = 0;
    bool any = false;
    while (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
        const auto digit = static_cast<uint64_t>(rest[0] - '0');
        // Refuses a digit that would make kb * 1024 overflow 64 bits, so the multiplication below
        // cannot wrap.
        if (kb > (UINT64_MAX / 1024 - digit) / 10)
            return 0;
        kb = kb * 10 + digit;
        any = true;
        rest.remove_prefix(1);
    }
    // The figure is taken as units of 1024 bytes: 16384 gives 16777216. A line without digits
    // gives 0.
    return any ? kb * 1024 : 0;
}

std::vector<std::string> parse_cmdline(std::string_view bytes)
{
    std::vector<std::string> words;
    while (!bytes.empty()) {
        // Two NULs in a row yield an empty argument: "a", NUL, NUL, "b" gives three words, the
        // middle one empty.
        const std::size_t end = std::min(bytes.find('\0'), bytes.size());
        words.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return words;
}

std::string kernel_release()
{
    return uname_fields().release;
}

std::string machine_name()
{
    return uname_fields().machine;
}

std::string os_pretty_name()
{
    std::string text = read_file("/etc/os-release");
    if (text.empty())
        text = read_file("/usr/lib/os-release");
    return parse_os_release(text);
}

int processor_count()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 && n < INT_MAX ? static_cast<int>(n) : 1;
}

uint64_t physical_memory()
{
    // A total of 0 means the file was missing or unreadable, so page count times page size is used
    // instead.
    if (const uint64_t total = parse_meminfo_total(read_file("/proc/meminfo")))
        return total;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

int process_id()
{
    return static_cast<int>(getpid());
}

std::string host_name()
{
    // The zeroed array and the byte held back from gethostname guarantee a terminator even if the
    // name is cut.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return uname_fields().nodename;
    return name;
}

namespace {

std::string executable_path()
{
    char path[PATH_MAX] = {};
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string process_name()
{
    std::string path = executable_path();
    if (path.empty())
        path = read_file("/proc/self/comm");
    // The comm file ends with a newline, which would otherwise become part of the name.
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> process_arguments()
{
    std::vector<std::string> words = parse_cmdline(read_file("/proc/self/cmdline", 4 << 20));
    // The first argument is whatever the launcher passed, so the resolved executable path replaces
    // it; if the link cannot be read, the original word stays.
    if (const std::string exe = executable_path(); !exe.empty()) {
        if (words.empty())
            words.push_back(exe);
        else
            words[0] = exe;
    }
    return words;
}

std::vector<std::pair<std::string, std::string>> process_environment()
{
    std::vector<std::pair<std::string, std::string>> vars;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // Entries without "=" or with an empty name are skipped. The split is at the first "=", so
        // "A=b=c" gives A and "b=c".
        if (!eq || eq == *e)
            continue;
        vars.emplace_back(std::string(*e, static_cast<std::size_t>(eq - *e)), std::string(eq + 1));
    }
    return vars;
}

}  // namespace kiv::platform
