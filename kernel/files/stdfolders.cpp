// The standard folders: the application's name, the user's Documents and product folders,
// the shared product folder, the maker's folder in the user's data folder and its Settings
// folder. On Linux Documents comes from the XDG user dirs, the data folder from
// $XDG_DATA_HOME.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "files/pathlist_internal.h"
#include "kiv/core.h"
#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/stdfolders.h"
#include "kiv/text.h"
#include "kiv/sysmem.h"
#include "kiv/utf.h"

using namespace kiv::files;

char g_kiv_appname[512] = "";
// Empty until path_initappname has run; path_userkivfoldername tests that to run it on demand.
char g_kiv_appfilename[512] = "";

namespace {

constexpr const char* kMakerFolder = "Norwend";
constexpr t_fourcc kApplicationType = 0x4150504C;  // 'APPL'

// While this is set, path_target_flags answers with s_flags_override instead of the core's flags.
std::atomic<bool> s_flags_overridden{false};
std::atomic<t_atom_ulong> s_flags_override{0};

// Guards s_userfoldername only. The system folder is an atomic of its own, where 0 means not found
// yet.
std::mutex s_names_mutex;
std::string s_userfoldername;
std::atomic<short> s_systemkivfolder{0};

// A non-empty $HOME wins over the password entry of the real user id; the result is empty when
// neither gives a folder.
std::string home_folder()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// A folder of the XDG user dirs ("XDG_DOCUMENTS_DIR", ...), "$HOME/<fallback>" without one.
std::string user_dir(const char* variable, const char* fallback)
{
    const std::string home = home_folder();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored in favour of ~/.config.
    const std::string dirs = (config && config[0] == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::ifstream in(dirs);
    std::string line;
    const std::string key = std::string(variable) + "=";
    while (std::getline(in, line)) {
        // The key ends in "=" and must start the line, so commented lines and longer variable
        // names do not match.
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // With a home of /home/u, the line value "$HOME/Texts" loses its quotes above and becomes
        // /home/u/Texts here.
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        // A value that is still not absolute is passed over, and the search goes on with the later
        // lines.
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return home.empty() ? "" : home + "/" + fallback;
}

std::string documents_folder()
{
    return user_dir("XDG_DOCUMENTS_DIR", "Documents");
}

// The name conformed to the composed form, cut to the 512-byte buffer.
void set_name(char* dst, const std::string& name)
{
    char* composed = nullptr;
    // The conformed text is a separate block that has to be freed here. On any other result the
    // name is copied as it came.
    if (kivstring_conform(name.c_str(), long(name.size()), &composed, nullptr) == 1 && composed) {
        strncpy_zero(dst, composed, 512);
        sysmem_freeptr(composed);
    } else {
        strncpy_zero(dst, name.c_str(), 512);
    }
}

// The sub-folder of the parent, created when missing and create is set.
short subfolder(short parent, const char* name, bool create)
{
    short out = 0;
    // A parent of 0 gives 0, so lookups can be chained and a failure at any step comes out as 0 at
    // the end.
    if (!parent)
        return 0;
    if (path_getpath(parent, name, &out) == 0 && out)
        return out;
    // Cleared so that nothing left by the failed lookup is returned when create is off.
    out = 0;
    if (create && path_createfolder(parent, name, &out) != 0)
        return 0;
    return out;
}

// Creates the folder even for callers that only look something up: path_examplesfolder never makes
// "Examples", yet it can make the folders above it.
short maker_folder()
{
    short support = 0;
    cocoa_utils_appsupportfolderpath(&support);
    return subfolder(support, kMakerFolder, true);
}

// The sub-folder of the user folder name in the parent; created, when missing, in the
// editing environment and the plug-in edition unless nocreate is set.
short dokivfolder(short parent, bool nocreate)
{
    return subfolder(parent, path_userkivfoldername(), !nocreate && path_target_editor_or_plugin());
}

}  // namespace

namespace kiv::files {

short desktop_folder()
{
    const std::string desktop = user_dir("XDG_DESKTOP_DIR", "Desktop");
    return desktop.empty() ? 0 : path_folder_from_name(desktop.c_str());
}

t_atom_ulong path_target_flags()
{
    return s_flags_overridden.load() ? s_flags_override.load() : kiv_target_flags_get();
}

// The flags are stored before the switch, so a thread that sees the override turned on also finds
// its flags. The user folder name and the system folder both depend on the target, so the kept
// values are dropped and worked out again on next use.
void path_target_flags_override(bool on, t_atom_ulong flags)
{
    s_flags_override.store(flags);
    s_flags_overridden.store(on);
    std::lock_guard<std::mutex> lock(s_names_mutex);
    s_userfoldername.clear();
    s_systemkivfolder.store(0);
}

bool path_target_editor()
{
    return (path_target_flags() & KIV_TARGET_EDITOR) != 0;
}

bool path_target_editor_or_plugin()
{
    return (path_target_flags() & (KIV_TARGET_EDITOR | KIV_TARGET_PLUGIN)) != 0;
}

}  // namespace kiv::files

extern "C" {

void path_initappname(void)
{
    char exe[PATH_MAX];
    // readlink adds no terminator, hence the byte held back for the one written below.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string name;
    if (n > 0) {
        exe[n] = '\0';
        const char* slash = std::strrchr(exe, '/');
        // /opt/kiv/bin/kivrun gives "kivrun".
        name = slash ? slash + 1 : exe;
    }
    if (name.empty() && program_invocation_short_name)
        name = program_invocation_short_name;
    if (name.empty()) {
        kivlogger_log(nullptr, 3, "application name is empty, falling back to \"Kiv\"\n");
        name = "Kiv";
    }
    set_name(g_kiv_appname, name);
    set_name(g_kiv_appfilename, name);
}

const char* path_userkivfoldername(void)
{
    // The mutex is not recursive and stays held through path_initappname, so nothing called from
    // here may come back to this function or to path_target_flags_override.
    std::lock_guard<std::mutex> lock(s_names_mutex);
    if (s_userfoldername.empty()) {
        if (path_target_editor_or_plugin()) {
            s_userfoldername = path_userkivfolderbasename();
        } else {
            if (!g_kiv_appfilename[0])
                path_initappname();
            char name[512];
            strncpy_zero(name, g_kiv_appfilename, sizeof(name));
            const t_fourcc types[] = {kApplicationType};
            fileformat_stripsuffix(name, types, 1);
            // A name that is nothing but a suffix would be stripped to empty, so the full file
            // name is used then.
            s_userfoldername = name[0] ? name : g_kiv_appfilename;
        }
    }
    // Kept for the whole run once made (only the tests' target change clears it).
    return s_userfoldername.c_str();
}

short path_userdocfolder(void)
{
    const std::string docs = documents_folder();
    if (docs.empty())
        return 0;
    // Makes only the last folder of the path, and an existing one counts as success. A missing
    // parent makes the call return 0.
    if (::mkdir(docs.c_str(), 0755) != 0 && errno != EEXIST)
        return 0;
    return path_folder_from_name(docs.c_str());
}

// Looks before it creates. Outside the editor and the plug-in a missing folder is a normal result,
// returned as 0 without an error message.
short path_userkivfolder(void)
{
    const short docs = path_userdocfolder();
    if (!docs)
        return 0;
    const char* name = path_userkivfoldername();
    if (short found = subfolder(docs, name, false))
        return found;
    if (!path_target_editor_or_plugin())
        return 0;
    if (short made = subfolder(docs, name, true))
        return made;
    error("could not create '%s' folder in the documents folder", name);
    return 0;
}

// Unlike path_userkivfolder this creates nothing, not even the Documents folder, and reports
// nothing.
short path_finduserkivfolder(void)
{
    const std::string docs = documents_folder();
    struct stat st {};
    if (docs.empty() || ::stat(docs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    return subfolder(path_folder_from_name(docs.c_str()), path_userkivfoldername(), false);
}

short path_systemkivfolder(void)
{
    // Only a found folder is really kept: a stored 0 reads as not found, so the next call searches
    // again.
    if (short kept = s_systemkivfolder.load())
        return kept;
    short shared = 0;
    cocoa_utils_usersharedfolderpath(&shared);
    if (!shared) {
        error("could not locate shared folder");
        return 0;
    }
    // Outside the editor and the plug-in dokivfolder only looks, so a 0 here need not mean that
    // creating failed.
    short folder = dokivfolder(shared, false);
    if (!folder) {
        // The system-wide data folder is not writable for a normal user: the product folder
        // is then kept in the user's own data folder.
        short own = 0;
        cocoa_utils_appsupportfolderpath(&own);
        folder = dokivfolder(own, false);
    }
    if (!folder && path_target_editor())
        error("could not create 'Kiv/%s' folder in the shared folder", path_userkivfoldername());
    s_systemkivfolder.store(folder);
    return folder;
}

// Creates both levels whatever the target, unlike the folders made through dokivfolder.
short path_appsupport_kivfolder(void)
{
    return subfolder(maker_folder(), path_userkivfoldername(), true);
}

short path_examplesfolder(void)
{
    return subfolder(path_appsupport_kivfolder(), "Examples", false);
}

// The first argument is ignored. On failure *path is 0 and the result is -1.
short preferences_path(const char*, short create, short* path)
{
    if (!path)
        return -1;
    *path = 0;
    // With create at 0 a missing folder gives 0, which passes through the second call to the
    // failure branch. The maker's folder is still created in that case.
    const short sub = subfolder(maker_folder(), path_userkivfoldername(), create != 0);
    const short settings = subfolder(sub, "Settings", create != 0);
    if (!settings) {
        kivlogger_log(nullptr, 4, "preferences_path: unable to create prefs folder in q52 folder!");
        return -1;
    }
    *path = settings;
    return 0;
}

}  // extern "C"
