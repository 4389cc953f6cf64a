/*
 * Turns what the platform layer reports about the system and the process into the symbols,
 * numbers, arrays and dictionaries that externals read. Those calls ask the platform anew; the
 * only state kept here is one text buffer for the version string, filled under a lock.
 * system_version feeds both that string and the system-version symbol, while the packed and the
 * split kernel version parse the same release text. Arguments and environment come back as null,
 * not as an empty container, when there are none.
 */
#include "shell/sysinfo.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "platform/system_info.h"

namespace {

constexpr std::size_t kVersionBuffer = 512;
constexpr long kEnvironmentAtoms = 256;

std::mutex s_version_lock;
char s_version[kVersionBuffer] = "";

// Two decimal digits in one byte (12 reads 0x12); parts above 99 read 99.
t_atom_long packed(int n)
{
    // Clamping first keeps both digits decimal: 133 becomes 99 and a negative part becomes 0.
    n = std::clamp(n, 0, 99);
    // For 47 this is 4 * 16 + 7 = 71, which is 0x47.
    return (n / 10) * 16 + n % 10;
}

std::string system_version()
{
    std::string name = kiv::platform::os_pretty_name();
    const std::string release = kiv::platform::kernel_release();
    if (name.empty())
        return "Linux " + release;
    return name + " (kernel " + release + ")";
}

}  // namespace

extern "C" {

const char* sysinfo_getosversionstring(void)
{
    // The text is put together before the lock is taken, so the lock is held only while the shared
    // buffer is filled.
    const std::string text = "Linux " + system_version() + " " + kiv::platform::machine_name();
    std::lock_guard<std::mutex> hold(s_version_lock);
    strncpy_zero(s_version, text.c_str(), static_cast<long>(sizeof(s_version)));
    return s_version;
}

void sysinfo_init(void)
{
    kivlogger_log(nullptr, 2, "Running on %s", sysinfo_getosversionstring());
    kivlogger_log(nullptr, 2, "Processor count: %d", kiv::platform::processor_count());
    // The cast makes the argument match %llu whatever integer type the platform call returns.
    kivlogger_log(nullptr, 2, "System memory: %llu",
                  static_cast<unsigned long long>(kiv::platform::physical_memory()));
    kivlogger_log(nullptr, 2, "Process name: %s", kiv::platform::process_name().c_str());
}

t_atom_long sysinfo_gestalt_get_sysv(void)
{
    const auto v = kiv::platform::parse_kernel_release(kiv::platform::kernel_release());
    // packed gives at most 0x99, so each part stays inside its own byte and the three can be
    // joined with |: 5.15.133 becomes 0x051599.
    return packed(v.major) << 16 | packed(v.minor) << 8 | packed(v.patch);
}

void sysinfo_gestalt_get_sysvers(t_atom_long* major, t_atom_long* minor, t_atom_long* patch)
{
    // These parts are handed out as parsed, without the limit of 99 that the packed form has: a
    // patch of 133 stays 133.
    const auto v = kiv::platform::parse_kernel_release(kiv::platform::kernel_release());
    if (major)
        *major = v.major;
    if (minor)
        *minor = v.minor;
    if (patch)
        *patch = v.patch;
}

symbol* sysinfo_gestalt_get_systemversion(void)
{
    return gensym(system_version().c_str());
}

t_atom_long sysinfo_gestalt_get_pid(void)
{
    return kiv::platform::process_id();
}

symbol* sysinfo_gestalt_get_processname(void)
{
    return gensym(kiv::platform::process_name().c_str());
}

t_atom_long sysinfo_gestalt_get_processorcount(void)
{
    return kiv::platform::processor_count();
}

t_atom_ulong sysinfo_gestalt_get_physicalmemory(void)
{
    return kiv::platform::physical_memory();
}

symbol* sysinfo_gestalt_get_hostname(void)
{
    return gensym(kiv::platform::host_name().c_str());
}

t_atomarray* sysinfo_gestalt_get_arguments(void)
{
    const std::vector<std::string> words = kiv::platform::process_arguments();
    if (words.empty())
        return nullptr;
    t_atomarray* list = atomarray_new(0, nullptr);
    if (!list)
        return nullptr;
    // With this flag the list owns the strings appended below, so the caller has a single object
    // to free.
    atomarray_flags(list, ATOMARRAY_FLAG_OWNS_OBJECTS);
    for (const std::string& w : words) {
        atom a;
        atom_setobj(&a, string_new(w.c_str()));
        atomarray_appendatom(list, &a);
    }
    return list;
}

void sysinfo_environment_append(t_dictionary* d, const char* name, const char* value)
{
    if (!d || !name || !name[0])
        return;
    // mayquote takes a writable pointer, so it works on a copy; a null value is treated like an
    // empty one.
    std::string copy = value ? value : "";
    // Quoting keeps a value with blanks together, so "/a b" is read as one atom and not as two.
    std::string text = mayquote(copy.data());
    // The parse is bounded: words after the first 256 are left out.
    std::vector<atom> atoms(kEnvironmentAtoms);
    std::vector<char> token(LEXER_TOKEN_SIZE);
    char* p = text.data();
    long n = 0;
    long count = 0;
    const auto end = static_cast<long>(text.size());
    // The count is tested first, so &atoms[count] stays inside the vector. readatom_flags moves n
    // forward through the text, and the loop also ends when it finds no further atom.
    while (count < kEnvironmentAtoms && n < end && readatom_flags(token.data(), &p, &n, end, &atoms[count], 3))
        ++count;
    // A value that yields no atom is stored as one empty symbol, so the variable still has an
    // entry.
    if (count == 0)
        atom_setsym(&atoms[count++], gensym(""));
    dictionary_appendatoms(d, gensym(name), count, atoms.data());
}

t_dictionary* sysinfo_gestalt_get_environment(void)
{
    const auto vars = kiv::platform::process_environment();
    if (vars.empty())
        return nullptr;
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    for (const auto& [name, value] : vars)
        sysinfo_environment_append(d, name.c_str(), value.c_str());
    return d;
}

const char* sysinfo_getappname(void)
{
    return g_kiv_appname;
}

const char* sysinfo_getarchitecture(void)
{
    // A fixed text; the machine name in the version string is asked of the platform instead.
    return "x64";
}

}  // extern "C"
