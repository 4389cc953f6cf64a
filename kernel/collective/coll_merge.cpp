// Merging: the entries of a collective written back to a folder on disk, each by its merge
// action, with the files it replaces kept in a discarded-files folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "collective/coll_internal.h"
#include "files/fileops_internal.h"
#include "kiv/fileinfo.h"
#include "kiv/fileops.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"

namespace fs = std::filesystem;
using namespace kiv::collective;

namespace {

// Parts of an external's bundle: the external's own entry writes them.
constexpr const char* kBundleParts[] = {"/zipfile", "/plist", "/resfile", "/resource", "/executable"};

struct MergeContext {
    t_xpcoll* x;
    long flags;
    short base;
    std::string destname;
    short dest = 0;       // the destination folder, once made
    short discarded = 0;  // the discarded-files folder, once made
    bool discarded_tried = false;
};

// The destination folder: destname in the base path, made on first use; the base path itself
// without a name.
short destination(MergeContext& c)
{
    if (c.destname.empty())
        return c.base;
    if (!c.dest && plain_file_name(c.destname.c_str()))
        path_createfolder(c.base, c.destname.c_str(), &c.dest);
    return c.dest;
}

// destination/discarded/discarded_<local date and time>, made at most once and never one that
// exists already (a later merge in the same second takes the name with "_2", "_3", ...); 0
// without a destination folder name.
short discarded_folder(MergeContext& c)
{
    if (c.discarded_tried)
        return c.discarded;
    c.discarded_tried = true;
    const short dest = c.destname.empty() ? 0 : destination(c);
    short bin = 0;
    if (!dest || path_createfolder(dest, "discarded", &bin) != 0)
        return 0;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "discarded_%.4d-%.2d-%.2d_%.2d-%.2d-%.2d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    const std::string root = native_of(bin);
    for (int n = 1; !root.empty() && n <= 1000; ++n) {
        const std::string name = n == 1 ? std::string(stamp) : std::string(stamp) + "_" + std::to_string(n);
        if (::mkdir((root + "/" + name).c_str(), 0777) == 0) {
            path_createfolder(bin, name.c_str(), &c.discarded);
            break;
        }
        if (errno != EEXIST)
            break;
    }
    return c.discarded;
}

std::string item_path(short folder, const char* name)
{
    const std::string root = native_of(folder);
    return root.empty() ? root : root + "/" + name;
}

// The entry's bytes as the file name of the folder, written beside it and renamed over it;
// the entry's time given when it has one. 0 or -1.
short write_file(t_xpcoll* x, t_xpcentry* e, short folder, const char* name)
{
    const std::string target = item_path(folder, name);
    t_filehandle in = nullptr;
    if (target.empty() || open_entry(x, e, &in) != 0)
        return -1;
    std::string bytes(e->size, '\0');
    t_ptr_int count = static_cast<t_ptr_int>(bytes.size());
    const bool read = bytes.empty() || (sysfile_read(in, &count, bytes.data()) == 0 && count == t_ptr_int(e->size));
    sysfile_close(in);
    if (!read || kiv::files::replace_native(target, bytes.data(), bytes.size(), kiv::files::LinkTarget::replace) != 0)
        return -1;
    if (e->moddate)
        path_setfilemoddate(name, folder, static_cast<t_ptr_uint>(e->moddate));
    return 0;
}

// Rebuilds the external's bundle as name in the folder: built in a new sibling folder, then
// put in place of the old bundle, which is removed only once the new one is there. 0 or -1.
short write_external(t_xpcoll* x, t_xpcentry* e, short folder, const char* name)
{
    const std::string root = native_of(folder);
    if (root.empty())
        return -1;
    std::string pattern = root + "/.kivbundle-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return -1;
    const std::string build = pattern;
    const std::string target = root + "/" + name;
    const std::string old = build + "-old";
    std::error_code ec;
    short err = write_bundle(x, e, name, build, true);
    if (!err) {
        struct stat st;
        const bool had = ::lstat(target.c_str(), &st) == 0;
        if ((had && std::rename(target.c_str(), old.c_str()) != 0) ||
            std::rename((build + "/" + name).c_str(), target.c_str()) != 0) {
            if (had)
                std::rename(old.c_str(), target.c_str());
            err = -1;
        }
    }
    fs::remove_all(old, ec);
    fs::remove_all(build, ec);
    return err;
}

// The collective's version of the entry written to the folder: a bundle for an external, a
// file otherwise.
short write_entry(t_xpcoll* x, t_xpcentry* e, short folder, const char* name)
{
    return e->type == kExternal ? write_external(x, e, folder, name) : write_file(x, e, folder, name);
}

// Copies the disk file about to be replaced into the discarded-files folder. False when a
// backup was due (a destination folder name is given) and could not be made.
bool keep_original(MergeContext& c, t_xpcentry* e, const char* name)
{
    const short bin = discarded_folder(c);
    if (!bin)
        return c.destname.empty();
    const auto disk = static_cast<short>(e->diskpath);
    if (e->type == kFolder || e->type == kExternal || e->type == kPackage) {
        short src = 0;
        const bool copied = path_getpath(disk, name, &src) == 0 && path_copyfolder(src, bin, name, 1, nullptr) == 0;
        // Folders and packages are not written over: only a rebuilt external needs its copy.
        return copied || e->type != kExternal;
    }
    const std::string from = item_path(disk, name);
    const std::string to = item_path(bin, name);
    if (path_copyfile(disk, name, bin, name) == 0) {
        post("copied original disk file from %s to %s\n", from.c_str(), to.c_str());
        return true;
    }
    post("error copying original disk file from %s to %s\n", from.c_str(), to.c_str());
    return false;
}

// Whether the entry is a zipped folder named "folder/zipfolder" with a plain folder name,
// which is given.
bool zipped_folder(const t_xpcentry* e, const char* name, std::string* folder)
{
    const char* slash = std::strchr(name, '/');
    if (e->type != kFolder || !slash || std::strcmp(slash + 1, "zipfolder") != 0)
        return false;
    const std::string part(name, slash);
    if (folder)
        *folder = part;
    return plain_file_name(part.c_str());
}

// Where action 2 writes: see xpcoll_merge.
short write_place(MergeContext& c, t_xpcentry* e)
{
    const short dest = destination(c);
    const auto disk = static_cast<short>(e->diskpath);
    if (!(c.flags & XPCOLL_MERGE_INSIDEDEST))
        return disk ? disk : dest;
    if (disk && dest) {
        const std::string d = native_of(dest);
        const std::string f = native_of(disk);
        if (!d.empty() && (f == d || f.compare(0, d.size() + 1, d + "/") == 0))
            return disk;
    }
    return dest;
}

void use_collective(MergeContext& c, t_xpcentry* e, const char* name)
{
    // A disk file whose original could not be kept is not written over.
    const bool kept = e->diskpath >= 0 || keep_original(c, e, name);
    const short place = write_place(c, e);
    if (e->type == kFolder) {
        std::string folder;
        if (zipped_folder(e, name, &folder)) {
            const std::string where = item_path(place, folder.c_str());
            if (path_namesfolder(place, folder.c_str(), 0))
                post("folder written to %s\n", where.c_str());
            else
                post("error writing folder to %s\n", where.c_str());
        }
        return;
    }
    if (e->type == kPackage)
        return;
    const std::string where = item_path(place, name);
    const bool over_original = e->diskpath < 0 && place == static_cast<short>(e->diskpath);
    if (place && (kept || !over_original) && write_entry(c.x, e, place, name) == 0)
        post("file written to %s\n", where.c_str());
    else
        post("error writing file to %s\n", where.c_str());
    send_message(kivcore_event_getproject(), "setfilewantsglobal", e->filename);
}

void use_disk(MergeContext& c, t_xpcentry* e, const char* name)
{
    const short bin = discarded_folder(c);
    if (!bin)
        return;
    const std::string where = item_path(bin, name);
    post("backing up file: %s\n", where.c_str());
    if (write_entry(c.x, e, bin, name) != 0)
        error("unable to open file for writing: %s\n", where.c_str());
}

bool bundle_part(const char* name)
{
    for (const char* part : kBundleParts)
        if (std::strstr(name, part))
            return true;
    return false;
}

void merge_entry(MergeContext& c, t_xpcentry* e)
{
    if ((e->flags & XPCOLL_FLAG_MAIN) && !(c.flags & XPCOLL_MERGE_MAIN))
        return;
    const char* name = e->filename ? e->filename->name : "";
    if (tempcache_locate(c.x, name)) {
        post("xpcentry_merge: %s will be skipped, already resolved in the device's project folder\n", name);
        return;
    }
    if (bundle_part(name))
        return;
    // An entry name becomes one file (or, for a zipped folder, one folder) of the folder it
    // is written to, never a path that leads out of it.
    if (!plain_file_name(name) && !zipped_folder(e, name, nullptr)) {
        error("xpcentry_merge: entry name %s refused\n", name);
        return;
    }
    t_filehandle fh = nullptr;
    if (open_entry(c.x, e, &fh) != 0) {
        error("xpcentry_merge: can't open entry %s\n", name);
        return;
    }
    switch (e->mergeaction) {
    case 0:
        object_bug(nullptr, "xpcentry_merge: mergeaction is unknown\n");
        break;
    case XPCOLL_MERGE_USECOLLECTIVE:
        use_collective(c, e, name);
        break;
    case XPCOLL_MERGE_USEDISK:
        use_disk(c, e, name);
        break;
    default:
        break;
    }
    sysfile_close(fh);
}

}  // namespace

extern "C" {

long xpcoll_merge(t_xpcoll* x, object*, short basepath, const char* destname, long flags)
{
    if (!live(x))
        return 0;
    const BusyScope busy(x);
    MergeContext c{x, flags, basepath, destname ? destname : ""};
    const std::vector<t_xpcentry*> entries = *x->entries;
    for (t_xpcentry* e : entries)
        merge_entry(c, e);
    return 0;
}

}  // extern "C"
