// What the system says about the machine and the process: the operating system's name and
// kernel release, processors, memory, host name, the process's arguments and environment.
// The readers of system files take their text as an argument, so they can be given any text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv::platform {

struct KernelVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// The leading "major.minor.patch" of a kernel release such as "6.1.0-18-amd64"; missing or
// unreadable parts are 0, and each part is cut to 0..999999.
KernelVersion parse_kernel_release(std::string_view release);
// PRETTY_NAME of an os-release text (quotes and backslash escapes taken off), else NAME with
// VERSION, else "".
std::string parse_os_release(std::string_view text);
// The MemTotal line of a meminfo text in bytes, or 0.
uint64_t parse_meminfo_total(std::string_view text);
// The arguments of a NUL-separated command line (the last may lack its NUL).
std::vector<std::string> parse_cmdline(std::string_view bytes);
// At most the first limit bytes of a file read whole (system files report no size), or "".
std::string read_system_file(const char* name, std::size_t limit);

// uname's release and machine fields ("" when uname fails).
std::string kernel_release();
std::string machine_name();
// The distribution's name from /etc/os-release (else /usr/lib/os-release), or "".
std::string os_pretty_name();
// Processors online (at least 1).
int processor_count();
// Physical memory in bytes (/proc/meminfo, else sysconf), or 0.
uint64_t physical_memory();
int process_id();
std::string host_name();
// The process's own name (its executable's file name).
std::string process_name();
// The process's arguments, its own path first (/proc/self/cmdline).
std::vector<std::string> process_arguments();
// The environment's variables as name and value, in the order the process holds them.
std::vector<std::pair<std::string, std::string>> process_environment();

}  // namespace kiv::platform
