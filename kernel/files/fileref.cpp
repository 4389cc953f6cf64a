// Filling file references from the platform: catalog information, links and the reference
// made from a path name.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/fileref_internal.h"
#include "files/path_table.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/utf.h"

namespace kiv::files {

namespace {

// Stands in whenever no hooks are installed, so g_fileref_hooks never holds null and
// fileref_hooks() can dereference it without a test.
const FileRefHooks g_default_fileref_hooks;
// Switched at start-up and shutdown while other threads may read references.
std::atomic<const FileRefHooks*> g_fileref_hooks{&g_default_fileref_hooks};

// Moves a time counted from 1970 to one counted from 1904 by adding the fixed distance. A sum of 0
// or less, a moment at or before the start of 1904, becomes 0 instead of wrapping round to a huge
// unsigned value.
uint64_t date_1904(int64_t seconds)
{
    const int64_t since = seconds + static_cast<int64_t>(FILEREF_1904_TO_1970);
    return since > 0 ? static_cast<uint64_t>(since) : 0;
}

}  // namespace

void set_fileref_hooks(const FileRefHooks* hooks)
{
    g_fileref_hooks.store(hooks ? hooks : &g_default_fileref_hooks);
}

const FileRefHooks& fileref_hooks()
{
    // The pointer is loaded anew on each call, so two calls may see different records. Code that
    // tests a hook and then calls it should copy the hook once, as fileref_ispackage does.
    return *g_fileref_hooks.load();
}

namespace {

// The look catinfo_read takes at an item.
bool catinfo_statx(const char* native, struct statx* sx)
{
    // Without AT_SYMLINK_NOFOLLOW a link would be reported as its target and CatInfo::link could
    // not become true. The birth time is a request that a file system may leave unanswered;
    // catinfo_fill checks for that.
    return native && ::statx(AT_FDCWD, native, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, sx) == 0;
}

void catinfo_fill(const struct statx& sx, CatInfo* out)
{
    out->folder = S_ISDIR(sx.stx_mode);
    out->link = S_ISLNK(sx.stx_mode);
    out->modified = date_1904(sx.stx_mtime.tv_sec);
    out->accessed = date_1904(sx.stx_atime.tv_sec);
    // The mask tells whether a birth time was delivered. Without one, the time of the last status
    // change takes its place.
    out->created = date_1904((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec);
    out->size = out->folder ? 0 : sx.stx_size;
}

}  // namespace

bool catinfo_read(const char* native, CatInfo* out)
{
    struct statx sx;
    // out is written after a successful look, so on failure it keeps what the caller had in it.
    if (!catinfo_statx(native, &sx))
        return false;
    catinfo_fill(sx, out);
    return true;
}

// Resolves the links of the folder part and keeps the last name as it is. For "/a/b/" the final
// "/" goes, "/a" is resolved by realpath() and "b" is joined to the result by fsref_make_in.
bool fsref_make_nofollow(const char* native, t_fsref* ref)
{
    if (!native || !*native || !ref)
        return false;
    std::string path = native;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    // A bare name and "/" have no folder part to resolve apart from the item, so the whole path
    // goes to fsref_make.
    if (slash == std::string::npos || path == "/")
        return fsref_make(path.c_str(), ref);
    const std::string base = path.substr(slash + 1);
    // "." and ".." stand for folders reached from elsewhere, and fsref_make_in does not accept
    // them as a base.
    if (base == "." || base == "..")
        return fsref_make(path.c_str(), ref);
    // A missing item is told by one look, before its folder's links are resolved one by one.
    struct stat st;
    char real[PATH_MAX];
    // For an item of the root, such as "/a", the slash is at 0 and the cut would give an empty
    // path, so "/" is resolved instead.
    if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !::realpath(slash ? path.substr(0, slash).c_str() : "/", real))
        return false;
    return fsref_make_in(real, base.c_str(), ref);
}

bool fsref_make_in(const char* real_folder, const char* base, t_fsref* ref, CatInfo* info)
{
    std::string full = real_folder;
    // The root already ends in "/", so "/" and "a" give "/a" rather than "//a".
    if (full.empty() || full.back() != '/')
        full += '/';
    full += base;
    // The comparison leaves room for the terminator. A path that does not fit is refused, since a
    // cut one would name another item.
    if (full.size() >= sizeof(ref->path))
        return false;
    if (info) {
        // The catalog's look reads everything the identity needs.
        struct statx sx;
        if (!catinfo_statx(full.c_str(), &sx))
            return false;
        fsref_from_statx(sx, ref);
        catinfo_fill(sx, info);
    } else if (!fsref_identify(full.c_str(), false, ref)) {
        return false;
    }
    strncpy_zero(ref->path, full.c_str(), sizeof(ref->path));
    return true;
}

// "/a/b/" gives "/a" and "b", "/a" gives "/" and "a", a bare "b" gives "" and "b", and "/" gives
// "/" and "". A null path counts as empty and clears both results.
void native_split(const char* native, char* folder, char* last)
{
    std::string path = native ? native : "";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
    if (folder)
        strncpy_zero(folder, parent.c_str(), MAX_PATH_CHARS);
    if (last)
        strncpy_zero(last, slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1, MAX_FILENAME_CHARS);
}

// Names on disk keep the form they were made in, so the name as written comes first.
bool find_item_native(const char* name, char* native, t_fsref* fsref)
{
    // path_nameconform succeeds on an empty name with an empty result, so native[0] is tested as
    // well.
    if (path_nameconform(name, native, PATH_STYLE_NATIVE, PATH_TYPE_PATH) == 0 && native[0] &&
        fsref_make_nofollow(native, fsref))
        return true;
    char* composed = nullptr;
    if (kivstring_conform(name, static_cast<long>(std::strlen(name)), &composed, nullptr) != 1)
        return false;
    // The second attempt overwrites native, so on success native holds the spelling that was found
    // on disk.
    const bool found = path_nameconform(composed, native, PATH_STYLE_NATIVE, PATH_TYPE_PATH) == 0 && native[0] &&
                       fsref_make_nofollow(native, fsref);
    sysmem_freeptr(composed);
    return found;
}

}  // namespace kiv::files

using namespace kiv::files;

// Changes just the platform reference; name, dates and size in ref stay as they were. That is why
// fileref_fromfsref_catinfo_doit calls it before filling those fields.
short fileref_resolvealias(t_fileref* ref, long /*flags*/, short* isfolder, short* aliased)
{
    CatInfo info;
    if (!ref || !catinfo_read(ref->ref.path, &info))
        return -1;
    if (aliased)
        *aliased = 0;
    if (info.link) {
        // A dangling link stays itself.
        t_fsref target;
        if (fsref_make(ref->ref.path, &target)) {
            ref->ref = target;
            if (aliased)
                *aliased = 1;
            // info described the link until here; it is read again so that isfolder speaks of the
            // target.
            catinfo_read(target.path, &info);
        }
    }
    if (isfolder)
        *isfolder = info.folder ? 1 : 0;
    return 0;
}

short fileref_fromfsref_catinfo_doit(t_fileref* ref, const t_fsref* fsref, const CatInfo* catinfo, const char* name,
                                     t_pathobject* folder, short resolve)
{
    if (!ref || !fsref)
        return -1;
    *ref = t_fileref{};
    ref->ref = *fsref;
    bool resolved = false;
    // Catalog information that says the item is no link saves the resolving and its extra look at
    // the disk.
    if (resolve && (!catinfo || catinfo->link)) {
        short aliased = 0;
        if (fileref_resolvealias(ref, 0, nullptr, &aliased) != 0)
            return -1;
        resolved = aliased != 0;
    }
    CatInfo info;
    // Once a link was replaced by its target, the caller's information describes the wrong item
    // and has to be read afresh.
    if (catinfo && !resolved)
        info = *catinfo;
    else if (!catinfo_read(ref->ref.path, &info))
        return -1;
    if (info.folder) {
        // The package field stays unknown for a folder, to be settled by fileref_ispackage when
        // asked. A plain file is marked as no package at once.
        ref->flags |= FILEREF_FOLDER;
        ref->type = kiv::files::fourcc("fold");
    } else {
        ref->package = FILEREF_PACKAGE_NO;
    }
    ref->created = info.created;
    ref->modified = info.modified;
    ref->accessed = info.accessed;
    ref->size = info.size;
    if (name)
        ref->name = gensym(name);
    // A path object may come without an id, for example from pathobject_parse; one is then
    // obtained from the folder.
    if (folder)
        ref->folder = folder->id ? folder->id : pathobject_genpath_dir(folder);
    return 0;
}

short fileref_fromstring_impl(t_fileref* ref, const char* name, short resolve)
{
    if (!ref)
        return -1;
    *ref = t_fileref{};
    char native[MAX_PATH_CHARS];
    t_fsref fsref;
    if (!name || !find_item_native(name, native, &fsref))
        return -1;
    char last[MAX_FILENAME_CHARS];
    // The name is taken from the path before any link is followed, so a resolved reference keeps
    // the link's own name. The folder id stays 0 until fileref_getfiletype needs it.
    native_split(native, nullptr, last);
    return fileref_fromfsref_catinfo_doit(ref, &fsref, nullptr, last, nullptr, resolve);
}

extern "C" {

short fileref_frompath(t_fileref* ref, short path, const char* filename)
{
    if (!ref || path > 0)
        return -1;
    // With path 0, filename is a whole path name. A negative path is a folder id that filename is
    // looked up in, and a positive one was refused above.
    if (path == 0)
        return fileref_fromstring_impl(ref, filename, 1);
    t_pathobject obj;
    if (path_lookup(path, &obj) != 0)
        return -1;
    return pathobject_getfileref_name_doit(&obj, ref, filename, 1);
}

// Answers 0 in every case and leaves out untouched when there is no name or path to work from, so
// a caller should clear the buffer beforehand. A name derived from the path is kept in ref for the
// next call.
short fileref_getname(t_fileref* ref, char* out)
{
    if (!ref || !out)
        return 0;
    if (!ref->name) {
        if (!ref->ref.path[0])
            return 0;
        char* composed = nullptr;
        const char* path = ref->ref.path;
        const bool conformed = kivstring_conform(path, static_cast<long>(std::strlen(path)), &composed, nullptr) == 1;
        char last[MAX_FILENAME_CHARS];
        native_split(conformed ? composed : path, nullptr, last);
        if (conformed)
            sysmem_freeptr(composed);
        ref->name = gensym(last);
    }
    strncpy_zero(out, ref->name->name, MAX_FILENAME_CHARS);
    return 0;
}

short fileref_getdatesandsize(t_fileref* ref, uint64_t* modified, uint64_t* accessed, uint64_t* created,
                              uint64_t* size)
{
    // Clearing comes first, so a failing call leaves zeros and no stale values.
    for (uint64_t* o : {modified, accessed, created, size})
        if (o)
            *o = 0;
    if (!ref)
        return -1;
    CatInfo info;
    // A creation date other than 0 marks a reference whose dates and size were already filled in.
    // With 0 the item is looked at on disk, and ref itself is not updated.
    if (ref->created) {
        info.modified = ref->modified;
        info.accessed = ref->accessed;
        info.created = ref->created;
        info.size = ref->size;
    } else if (!catinfo_read(ref->ref.path, &info)) {
        return -1;
    }
    if (modified)
        *modified = info.modified;
    if (accessed)
        *accessed = info.accessed;
    if (created)
        *created = info.created;
    if (size)
        *size = info.size;
    return 0;
}

}  // extern "C"
