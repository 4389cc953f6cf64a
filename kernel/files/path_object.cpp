/*
 * Ties folder names to file-system identities, so that a folder can be recognised after a rename
 * and compared without trusting its text. A native path is resolved with realpath and recorded
 * with its device, inode and birth time; path objects add a name and a lookup key, filled in when
 * first needed. Comparison goes from cheap to costly: ids, then keys, then identities, and a
 * mismatch of identities under one key refreshes both objects from disk. Joins of a folder and an
 * item go through one name check, except when a potential name is built.
 */
#include "files/path_object.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv/symbol.h"
#include "kiv/text.h"

namespace kiv::files {

namespace {

// The item's identity into ref (its path left alone) and its mode; false when it is not there.
bool identify(const char* path, bool follow, t_fsref* ref, unsigned* mode)
{
    struct statx sx;
    if (!path || !ref ||
        ::statx(AT_FDCWD, path, follow ? 0 : AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0)
        return false;
    fsref_from_statx(sx, ref);
    if (mode)
        *mode = sx.stx_mode;
    return true;
}

}  // namespace

// Leaves ref->path alone. The birth time is packed into nanoseconds, so 2 s and 5 ns become
// 2000000005; 0 means the file system did not report one, and fsref_same then ignores it.
void fsref_from_statx(const struct statx& sx, t_fsref* ref)
{
    ref->dev = static_cast<uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    ref->ino = sx.stx_ino;
    ref->born = (sx.stx_mask & STATX_BTIME) ? static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000u +
                                                   sx.stx_btime.tv_nsec
                                             : 0;
}

bool fsref_identify(const char* path, bool follow, t_fsref* ref)
{
    return identify(path, follow, ref, nullptr);
}

bool fsref_make(const char* native, t_fsref* ref)
{
    if (!native || !*native || !ref)
        return false;
    char real[PATH_MAX];
    // realpath removes links and dot components, so the stored path is absolute and names the item
    // itself. A path too long for the field is refused, since a cut one could name something else.
    if (!::realpath(native, real) || std::strlen(real) >= sizeof(ref->path) || !fsref_identify(real, true, ref))
        return false;
    strncpy_zero(ref->path, real, sizeof(ref->path));
    return true;
}

bool fsref_same(const t_fsref& a, const t_fsref& b)
{
    // An inode freed by a deleted item is soon given to a new one: the birth time tells them apart.
    return a.dev == b.dev && a.ino == b.ino && (!a.born || !b.born || a.born == b.born);
}

// Being a folder is not enough: the path must still lead to the recorded item, so another folder
// that has taken its place gives false.
bool fsref_isfolder(const t_fsref& ref)
{
    t_fsref now{};
    unsigned mode = 0;
    return identify(ref.path, true, &now, &mode) && S_ISDIR(mode) && fsref_same(now, ref);
}

// Returns true with ref.path up to date, or false with it unchanged. An item moved to a different
// folder is not found.
bool fsref_relocate(t_fsref& ref)
{
    t_fsref now{};
    if (fsref_identify(ref.path, false, &now) && fsref_same(now, ref))
        return true;
    // Renamed within its folder: look for the item among the folder's entries.
    std::string folder = ref.path;
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return false;
    // Keeps the root's slash: "/a" is searched for in "/", and "/a/b" in "/a".
    folder.resize(slash ? slash : 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* e = ::readdir(dir)) {
        // The entry's inode number is a cheap filter that spares a statx for other entries; the
        // full identity is still compared below, because an inode alone does not prove the match.
        if (static_cast<uint64_t>(e->d_ino) != ref.ino || !is_item_name(e->d_name))
            continue;
        const std::string path = folder + (folder == "/" ? "" : "/") + e->d_name;
        if (path.size() < sizeof(ref.path) && fsref_identify(path.c_str(), false, &now) && fsref_same(now, ref)) {
            strncpy_zero(ref.path, path.c_str(), sizeof(ref.path));
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Accepts exactly one path component, so a joined name cannot climb out of its folder or reach
// deeper by its text.
bool is_item_name(const char* name)
{
    return name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && !std::strchr(name, '/');
}

bool item_path(const t_pathobject& folder, const char* name, char* out)
{
    if (!is_item_name(name))
        return false;
    const std::string base = folder.ref.path;
    // A base that already ends in "/" gets no second one: "/" and "a" give "/a". A result that is
    // too long fails and leaves out untouched.
    const std::string joined = base + (base.empty() || base.back() != '/' ? "/" : "") + name;
    if (joined.size() >= MAX_PATH_CHARS)
        return false;
    strncpy_zero(out, joined.c_str(), MAX_PATH_CHARS);
    return true;
}

}  // namespace kiv::files

using namespace kiv::files;

// The key is the name reversed and in lower case, "Ab/C" giving "c/ba". It is a symbol, so
// pathobject_equal can compare keys as pointers.
symbol* pathobject_revlowerhash(const char* name)
{
    std::string key(name ? name : "");
    std::reverse(key.begin(), key.end());
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return gensym(key.c_str());
}

void pathobject_fillname(t_pathobject* obj)
{
    // A name already present is kept, even a stale one; pathobject_equal clears it first to force
    // a new one.
    if (obj->name[0] || !obj->ref.path[0])
        return;
    strncpy_zero(obj->name, obj->ref.path, sizeof(obj->name));
    obj->key = pathobject_revlowerhash(obj->name);
}

bool pathobject_equal(t_pathobject* a, t_pathobject* b)
{
    if (!a || !b)
        return false;
    // When both objects carry ids, these settle the matter without a look at names or disk.
    if (a->id && b->id)
        return a->id == b->id;
    for (t_pathobject* o : {a, b})
        if (!o->key)
            pathobject_fillname(o);
    // Different keys end the comparison here; the identities are consulted only when the keys
    // agree.
    if (!a->key || a->key != b->key)
        return false;
    if (fsref_same(a->ref, b->ref))
        return true;
    // The same key for two folders: a name went stale or two names differ only in case.
    for (t_pathobject* o : {a, b}) {
        fsref_relocate(o->ref);
        o->name[0] = '\0';
        o->key = nullptr;
        pathobject_fillname(o);
    }
    return false;
}

short pathobject_fromstring(t_pathobject* obj, const char* name)
{
    if (!obj)
        return -1;
    *obj = t_pathobject{};
    char native[MAX_PATH_CHARS];
    if (!name || path_nameconform(name, native, PATH_STYLE_NATIVE, PATH_TYPE_PATH) != 0 || !native[0])
        return -1;
    // fsref_make accepts files as well, so the folder test is needed. On failure the object is
    // emptied again rather than left half filled.
    if (!fsref_make(native, &obj->ref) || !fsref_isfolder(obj->ref)) {
        *obj = t_pathobject{};
        return -1;
    }
    pathobject_fillname(obj);
    return 0;
}

// The result is built aside and written only on success, so out may be the same object as obj. Its
// name, key and id start empty.
short pathobject_subfolder(const t_pathobject* obj, const char* name, t_pathobject* out)
{
    char native[MAX_PATH_CHARS];
    if (!obj || !out || !item_path(*obj, name, native))
        return -1;
    t_pathobject sub{};
    if (!fsref_make(native, &sub.ref) || !fsref_isfolder(sub.ref))
        return -1;
    *out = sub;
    return 0;
}

// Gives the full name an item has or would have in the folder; without a filename it is the
// folder's own name. A nonzero existing demands that the item be there.
short pathobject_topotentialname(t_pathobject* obj, const char* filename, char* out, short existing)
{
    if (!obj || !out)
        return -1;
    out[0] = '\0';
    pathobject_fillname(obj);
    if (!filename || !*filename)
        return path_nameconform(obj->name, out, PATH_STYLE_DEFAULT, PATH_TYPE_ABSOLUTE);
    if (existing) {
        char native[MAX_PATH_CHARS];
        t_fsref item;
        if (!item_path(*obj, filename, native) || !fsref_make(native, &item))
            return -1;
    }
    // The text is joined from the folder's name, not from the resolved item, so a link keeps its
    // own name instead of its target's.
    std::string joined = obj->name;
    const char last = joined.empty() ? '\0' : joined.back();
    if (last != '/' && last != ':' && last != '\\')
        joined += '/';
    joined += filename;
    if (joined.size() >= MAX_PATH_CHARS)
        return -1;
    return path_nameconform(joined.c_str(), out, PATH_STYLE_DEFAULT, PATH_TYPE_ABSOLUTE);
}
