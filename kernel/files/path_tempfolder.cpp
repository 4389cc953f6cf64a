// The program's private temporary folder, its lock file, and the temporary files made in it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdio.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "files/fileops_internal.h"
#include "files/path_object.h"
#include "files/path_roots.h"
#include "files/path_table.h"
#include "kiv/fileops.h"
#include "kiv/registry.h"
#include "kiv/sysmem.h"
#include "kiv/utf.h"

using namespace kiv::files;

namespace {

constexpr const char* lock_prefix = "q52_lock_";
// How long an instance tries for the preparing lock: 50 tries 10 ms apart.
constexpr int kPreparingTries = 50;
constexpr useconds_t kPreparingPauseUs = 10000;

struct TempState {
    std::mutex lock;
    bool prepared = false;
    // The lock file held for the run: its descriptor (-1: none) and path.
    int lock_fd = -1;
    std::string lock_path;
    // Files made by path_copytotempfile: name and folder.
    std::vector<std::pair<std::string, short>> files;
};
TempState& state()
{
    static TempState s;
    return s;
}

std::string program_identifier()
{
    const auto hook = fileops_hooks().program_identifier;
    const char* id = hook ? hook() : program_invocation_short_name;
    return id && *id ? id : "kiv";
}

bool is_lock_name(const char* name)
{
    return std::strncmp(name, lock_prefix, std::strlen(lock_prefix)) == 0 &&
           std::strlen(name) == std::strlen(lock_prefix) + 6;
}

// Whether another running instance holds a lock file in the folder; stale lock files are
// deleted on the way.
bool lock_held_elsewhere(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool held = false;
    while (const dirent* e = ::readdir(dir)) {
        if (!is_lock_name(e->d_name))
            continue;
        const std::string p = folder + "/" + e->d_name;
        const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            held = true;
            if (fd >= 0)
                ::close(fd);
            break;
        }
        ::unlink(p.c_str());
        ::close(fd);
    }
    ::closedir(dir);
    return held;
}

// Makes a lock file in the folder and holds it. The file is locked before it gets its
// lock-file name, so another instance never sees it unlocked.
void take_lock(TempState& s, const std::string& folder)
{
    std::string pattern = folder + "/.q52_new_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0)
        return;
    const std::string made = buf.data();
    const std::string named = folder + "/" + lock_prefix + made.substr(made.size() - 6);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) == 0) {
        s.lock_fd = fd;
        s.lock_path = named;
        return;
    }
    ::unlink(made.c_str());
    ::close(fd);
}

void release_lock(TempState& s, bool remove)
{
    if (s.lock_fd < 0)
        return;
    if (remove)
        ::unlink(s.lock_path.c_str());
    ::close(s.lock_fd);
    s.lock_fd = -1;
    s.lock_path.clear();
}

// The folder's preparing lock, tried for a short while: an instance never waits on another,
// which may be stopped while it holds it. -1 when it cannot be had.
int take_preparing_lock(const char* folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    for (int tries = 0; tries < kPreparingTries; ++tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        ::usleep(kPreparingPauseUs);
    }
    ::close(fd);
    return -1;
}

}  // namespace

namespace kiv::files {

std::string temp_folder_name(const char* identifier)
{
    std::string id = identifier && *identifier ? identifier : "kiv";
    char* conformed = nullptr;
    if (kivstring_conform(id.c_str(), static_cast<long>(id.size()), &conformed, nullptr) == 1) {
        id = conformed;
        sysmem_freeptr(conformed);
    }
    std::string part = id.substr(id.rfind('.') == std::string::npos ? 0 : id.rfind('.') + 1);
    // Counted in characters; a part of more than 20 keeps its first 19.
    size_t chars = 0;
    size_t cut = part.size();
    for (size_t i = 0; i < part.size(); ++i) {
        if ((static_cast<unsigned char>(part[i]) & 0xC0) == 0x80)
            continue;
        if (++chars == 20)
            cut = i;
    }
    if (chars > 20)
        part.resize(cut);
    return "temp64-" + part;
}

void temp_folder_reset()
{
    TempState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    release_lock(s, false);
    s.prepared = false;
}

int temp_folder_lock()
{
    TempState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.lock_fd;
}

}  // namespace kiv::files

short pathobject_tempfolder(t_pathobject* out)
{
    t_pathobject settings;
    t_pathobject made;
    if (!out || path_lookup(root_settings_folder(), &settings) != 0)
        return -1;
    const std::string name = temp_folder_name(program_identifier().c_str());
    TempState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    long overwrite = 0;
    // Instances starting together prepare the folder one after the other: one that finds no
    // lock and empties the folder would otherwise delete the lock another has just made.
    int preparing = -1;
    if (!s.prepared) {
        s.prepared = true;
        preparing = take_preparing_lock(settings.ref.path);
        // Without the preparing lock (another instance holds it: stopped, or slow) the folder
        // is kept as it is rather than waited for.
        char native[MAX_PATH_CHARS];
        overwrite = preparing >= 0 && !(item_path(settings, name.c_str(), native) && lock_held_elsewhere(native)) ? 1 : 0;
    }
    short err = pathobject_createfolder(&settings, name.c_str(), &made, overwrite);
    if (!err && s.lock_fd < 0)
        take_lock(s, made.ref.path);
    if (preparing >= 0)
        ::close(preparing);
    if (err)
        return err;
    *out = made;
    return 0;
}

extern "C" {

short path_tempfolder(void)
{
    t_pathobject obj;
    return pathobject_tempfolder(&obj) == 0 ? pathobject_genpath_dir(&obj) : 0;
}

short path_tempfilename(const char* name, char* outname, short* outpath)
{
    const short id = path_tempfolder();
    if (outpath)
        *outpath = id;
    if (!outname)
        return -1;
    const char* suffix = name ? name : "";
    while (*suffix == '.')
        ++suffix;
    std::snprintf(outname, MAX_FILENAME_CHARS, "%s%s", symbol_unique()->name, (std::string(".") + suffix).c_str());
    return 0;
}

short path_copytotempfile(short path, const char* name, short* outpath, char* outname)
{
    const short id = path_tempfolder();
    if (outpath)
        *outpath = id;
    if (!name || !id)
        return -1;
    const char* dot = std::strrchr(name, '.');
    std::string suffix;
    if (dot && dot != name) {
        while (*dot == '.')
            ++dot;
        suffix = std::string(".") + dot;
    }
    char unique[MAX_FILENAME_CHARS];
    std::snprintf(unique, sizeof(unique), "%s%s", symbol_unique()->name, suffix.c_str());
    if (outname)
        std::strcpy(outname, unique);
    t_filehandle in = nullptr;
    t_filehandle out = nullptr;
    short err = path_opensysfile(name, path, &in, PATH_READ_PERM);
    // Another instance may use the folder too: its files are never opened, another name is
    // taken instead.
    for (int tries = 0; !err; ++tries) {
        std::string native;
        err = native_item(id, unique, native) ? create_native(native, &out, true) : -1;
        if (err != EEXIST || tries == 100)
            break;
        err = 0;
        std::snprintf(unique, sizeof(unique), "%s%s", symbol_unique()->name, suffix.c_str());
        if (outname)
            std::strcpy(outname, unique);
    }
    t_ptr_uint length = 0;
    if (!err && (sysfile_geteof(in, &length) != 0 || sysfile_spoolcopy(in, out, length) != 0))
        err = -1;
    if (in)
        sysfile_close(in);
    if (out && sysfile_close(out) != 0)
        err = -1;
    if (err) {
        // A partial copy is not left behind as if it were the file.
        if (out)
            path_deletefile(unique, id);
        return -1;
    }
    TempState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.files.emplace_back(unique, id);
    return 0;
}

void path_deletetempfiles(void)
{
    TempState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    for (const auto& [name, id] : s.files)
        path_deletefile(name.c_str(), id);
    s.files.clear();
    release_lock(s, true);
}

}  // extern "C"
