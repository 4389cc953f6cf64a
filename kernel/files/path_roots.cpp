/*
 * Answers where the standard folders, the boot volume and collectives are, for code that turns
 * path names into ids. Each question goes to the installed PathRoots record first and, when that
 * slot is null, to a default in here, which is often 0 for an unknown folder. Folders found by the
 * defaults are entered in the path table, so the answer is an ordinary path id. The record is
 * swapped through one atomic pointer, while the cached boot name has its own mutex.
 */
#include "files/path_roots.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "files/path_table.h"
#include "kiv/collective.h"
#include "kiv/path.h"
#include "kiv/object.h"
#include "kiv/symbol.h"
#include "kiv/text.h"

namespace kiv::files {

namespace {

// A record with every hook null, so that path_roots() has something to refer to before any record
// is installed and after a null one is.
const PathRoots s_defaults;
std::atomic<const PathRoots*> s_roots{&s_defaults};

std::mutex s_boot_mutex;
std::string s_boot;
// Kept apart from s_boot so that path_getboot can ask for a new reading without clearing the old
// name.
bool s_boot_read = false;

// The id of the folder at the native path, entered when new; 0 when it is no folder.
short folder_id(const char* native)
{
    t_pathobject obj;
    if (pathobject_fromstring(&obj, native) != 0)
        return 0;
    return pathobject_genpath_dir(&obj);
}

short default_app_folder()
{
    static std::atomic<short> s_app{0};
    // Only a non-zero id ends the search, so a failed attempt is tried again on the next call.
    // Threads that race here get the same id, as the table gives one folder one id.
    if (short id = s_app.load())
        return id;
    char exe[PATH_MAX];
    // readlink adds no terminator, hence the byte held back for it.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return 0;
    exe[n] = '\0';
    // "/opt/kiv" becomes "/opt"; for "/kiv" the cut comes one place later, leaving "/" and not an
    // empty name.
    if (char* slash = std::strrchr(exe, '/'))
        slash[slash == exe ? 1 : 0] = '\0';
    const short id = folder_id(exe);
    s_app.store(id);
    return id;
}

short default_home_folder()
{
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, and the user database is asked instead.
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::getuid());
        home = pw ? pw->pw_dir : nullptr;
    }
    return home && *home ? folder_id(home) : 0;
}

short none()
{
    return 0;
}

// The hook when installed, else the default.
template <typename Fn>
Fn hook(Fn PathRoots::*slot, Fn fallback)
{
    Fn fn = path_roots().*slot;
    return fn ? fn : fallback;
}

}  // namespace

void set_path_roots(const PathRoots* roots)
{
    // Only the pointer is stored, so later changes to the caller's record take effect as well.
    s_roots.store(roots ? roots : &s_defaults);
}

const PathRoots& path_roots()
{
    return *s_roots.load();
}

std::string boot_volume()
{
    std::lock_guard<std::mutex> lock(s_boot_mutex);
    if (!s_boot_read) {
        const char* env = std::getenv("KIV_BOOT_VOLUME");
        s_boot = env ? env : "";
        // "Disk:/x" becomes "Disk"; a value without separators is kept whole, and ":x" leaves
        // nothing and so ends as "root".
        s_boot = s_boot.substr(0, s_boot.find_first_of("/:\\"));
        if (s_boot.empty())
            s_boot = "root";
        s_boot_read = true;
    }
    return s_boot;
}

void path_getboot()
{
    {
        // The lock must be released before boot_volume() takes it again, since std::mutex is not
        // recursive.
        std::lock_guard<std::mutex> lock(s_boot_mutex);
        s_boot_read = false;
    }
    boot_volume();
}

short root_home_folder()
{
    return hook(&PathRoots::home_folder, &default_home_folder)();
}

short root_desktop_folder()
{
    return hook(&PathRoots::desktop_folder, &none)();
}

short root_temp_folder()
{
    return hook(&PathRoots::temp_folder, &none)();
}

short root_userkiv_folder()
{
    return hook(&PathRoots::userkiv_folder, &none)();
}

short root_settings_folder()
{
    return hook(&PathRoots::settings_folder, &none)();
}

short root_collective_folder(void* collective)
{
    auto fn = path_roots().collective_folder;
    if (fn)
        return fn(collective);
    // The class is checked before the cast, because the object arrives as an untyped pointer.
    return collective && object_classname_compare(collective, gensym("xpcoll"))
               ? xpcoll_getpath(static_cast<t_xpcoll*>(collective))
               : 0;
}

short root_collective_has(short volume, const char* name)
{
    auto fn = path_roots().collective_has;
    if (fn)
        return fn(volume, name);
    t_xpcoll* x = xpcoll_fromvolid(volume);
    return x && name && *name && xpcoll_getnamedentry(x, name) ? 1 : 0;
}

void root_database_conform(const char* src, char* dst)
{
    if (auto fn = path_roots().database_conform) {
        fn(src, dst);
        return;
    }
    // From here on src must not be null and dst must hold MAX_PATH_CHARS.
    dst[0] = '\0';
    static const char* const plugin_marks[] = {"Q52_AU:/", "Q52_VST:/", "Q52_VST3:/", "/AudioUnits", "/VSTs", "/VST3s"};
    for (const char* mark : plugin_marks) {
        if (std::strstr(src, mark)) {
            if (path_nameconform(src, dst, PATH_STYLE_DEFAULT, PATH_TYPE_PLUGININFO) == 0 && dst[0])
                return;
            // The conversion does not depend on which mark matched, so a second match would only
            // repeat the failed attempt.
            break;
        }
    }
    // The order decides the result, as the first form that converts wins. A conversion that
    // reports 0 but leaves dst empty counts as failed.
    for (long type : {PATH_TYPE_Q52, PATH_TYPE_TILDE, PATH_TYPE_RELATIVE, PATH_TYPE_BOOT, PATH_TYPE_ABSOLUTE})
        if (path_nameconform(src, dst, PATH_STYLE_DEFAULT, type) == 0 && dst[0])
            return;
    strncpy_zero(dst, src, MAX_PATH_CHARS);
}

}  // namespace kiv::files

extern "C" {

short path_getdefault(void)
{
    using namespace kiv::files;
    return hook(&PathRoots::default_path, &none)();
}

short path_getapppath(void)
{
    using namespace kiv::files;
    return hook(&PathRoots::app_folder, &default_app_folder)();
}

short path_getsupportpath(void)
{
    using namespace kiv::files;
    return hook(&PathRoots::support_folder, &none)();
}

}  // extern "C"
