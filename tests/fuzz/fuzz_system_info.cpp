// Fuzzes the readers of the system's own texts behind the system information: the input is
// read as an os-release file, a meminfo file, a kernel release, a NUL-separated command line and
// (up to its first NUL) an environment variable's value. Every input is read without fault; the
// command line's words joined again give the input back, the release's parts stay in range,
// and an environment value gives at least one and at most 256 atoms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "kiv/dictionary.h"
#include "kiv/symbol.h"
#include "platform/system_info.h"
#include "shell/sysinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_dictionaries();
    const std::string input(reinterpret_cast<const char*>(data), size);
    (void)kiv::platform::parse_os_release(input);
    (void)kiv::platform::parse_meminfo_total(input);
    const auto v = kiv::platform::parse_kernel_release(input);
    for (int part : {v.major, v.minor, v.patch})
        if (part < 0 || part > 999999)
            std::abort();
    std::string joined;
    for (const std::string& w : kiv::platform::parse_cmdline(input))
        joined += w + '\0';
    if (!input.empty() && input.back() != '\0')
        joined.pop_back();
    if (joined != input)
        std::abort();
    t_dictionary* d = dictionary_new();
    sysinfo_environment_append(d, "V", input.substr(0, input.find('\0')).c_str());
    long ac = 0;
    atom* av = nullptr;
    if (dictionary_getatoms(d, gensym("V"), &ac, &av) != 0 || ac < 1 || ac > 256)
        std::abort();
    object_free(d);
    return 0;
}
