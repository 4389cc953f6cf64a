// The file lookup a project does for the objects of its current event: its items, its own
// folders, the kernel's search and the folder of the patcher being loaded, with the table of
// misses that keeps an opening item from searching for the same missing file again.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "kiv/attr.h"
#include "kiv/collective.h"
#include "kiv/fileformat.h"
#include "kiv/filewatcher.h"
#include "kiv/folders.h"
#include "kiv/jaccess.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "projects/project_class_internal.h"

// Finds the folder and type of a file for a project, rewriting the caller's name when a suffix is
// added or a project item supplies its own. project_locatefile_flags tries the project's items,
// its own folders, the kernel's search and the default path, in an order that depends on the flags
// and on where the caller wants the file. project_object_locatefile wraps it with a table of
// misses, which exists only between project_opening_begin and project_opening_end. The tables, the
// path cache and the items are read under project_lookup_hold, which is released before the longer
// searches start.
struct Missed {
    // Requested types noted for this name; untyped covers requests that came without a type list.
    std::set<t_fourcc> types;
    bool untyped = false;
};

// Owned by the project through x->lookup, which is null while nothing is opening. Code that uses
// it therefore tests the pointer under the lock first.
struct _project_lookup_tables {
    std::map<symbol*, Missed> missed;
    // Whether the default path may be searched, by folder id, as decided once by
    // locatefile_defaultsearchpath.
    std::unordered_map<short, bool> defaultfolders;
};

namespace {

constexpr long kNoCollectives = 1;
// The kernel's search is kept off the default path, because locatefile_defaultsearchpath searches
// it separately, after checking that the folder doesn't belong to a project.
constexpr long kKernelFlags = LOCATEFILE_NODEFAULTPATH;
// fileformat_typetosuffix isn't told the size of its array, so this must stay at least as large as
// the longest suffix list of a type.
constexpr long kMaxSuffixes = 64;

// One lookup's arguments. The pointers are the caller's own, so writing through name, vol or type
// changes the caller's variables, and a Query must not outlive the call.
struct Query {
    t_project* x;
    char* name;
    short* vol;
    t_fourcc* type;
    const t_fourcc* types;
    short count;
};

// Cuts longer names short, so every destination, the caller's name buffer included, must hold
// MAX_FILENAME_CHARS.
void copy_name(char* dst, const char* src)
{
    strncpy_zero(dst, src, MAX_FILENAME_CHARS);
}

void set_type(const Query& q)
{
    // An undetermined type is reported as 0 and doesn't turn a found file into a miss.
    if (!fileformat_filetype(q.name, *q.vol, q.type, q.types, q.count, 0))
        *q.type = 0;
}

short kernel_search(const Query& q, long flags)
{
    return locatefile_extended_flags_internal(q.name, q.vol, q.type, q.types, q.count, flags | kKernelFlags);
}

// The folder of the device patcher's file, for a device project.
short device_patcher_folder(t_project* x)
{
    if (!project_is_device(x) || !x->parentpatcher)
        return 0;
    return short(object_attr_getlong(x->parentpatcher, gensym("vol")));
}

// Folder 0 stands for no folder and counts as a miss, so device_patcher_folder's answer can be
// passed in unchecked. The out value changes only on a hit.
bool in_folder(const char* name, short folder, short* out)
{
    if (!folder || !path_exists(folder, name))
        return false;
    *out = folder;
    return true;
}

// The project's own folders: the frozen device's collective, the path cache, the device
// patcher's folder.
short doresolvefile(t_project* x, char* name, short* outvol, bool collectivesok)
{
    object* coll = nullptr;
    if (collectivesok && project_is_frozendevice(x, &coll)) {
        const short collvol = xpcoll_getvol(reinterpret_cast<t_xpcoll*>(coll));
        short found = 0;
        t_fourcc type = 0;
        if (collvol && path_findfile(name, collvol, &found, &type, nullptr, 0, 0, 0) == 0) {
            *outvol = found;
            return 0;
        }
    }
    // The lock taken in the if header is held to the end of its block, so the path cache can't be
    // replaced under the lock during the search. It is released before the device patcher's folder
    // is tried.
    if (project_lookup_hold hold(x); x->pathcache) {
        char found[MAX_FILENAME_CHARS];
        // The cache works on a copy because it may rewrite the name; a miss leaves the caller's
        // name as it was for the next folder.
        copy_name(found, name);
        short vol = 0;
        t_fourcc type = 0;
        if (pathcache_fast_locatefile(x->pathcache, found, &vol, &type, nullptr, 0) == 0) {
            copy_name(name, found);
            *outvol = vol;
            return 0;
        }
    }
    return in_folder(name, device_patcher_folder(x), outvol) ? 0 : -1;
}

// Each acceptable suffix of each requested type, in type order and suffix order.
template <class F>
bool for_each_suffix(const t_fourcc* types, short count, F fn)
{
    for (short t = 0; t < count; ++t) {
        symbol* suffixes[kMaxSuffixes];
        long n = 0;
        fileformat_typetosuffix(types[t], suffixes, &n);
        for (long s = 0; s < n; ++s)
            if (suffixes[s] && fileformat_subok(suffixes[s]) && fn(suffixes[s]->name))
                return true;
    }
    return false;
}

// Tells whether the name already ends in a suffix of one of the types; fileformat_typesuffix
// leaves the buffer empty when it doesn't.
bool has_requested_suffix(const char* name, const t_fourcc* types, short count)
{
    char suffix[FILEFORMAT_MAX_SUFFIX] = "";
    fileformat_typesuffix(name, suffix, types, count);
    return suffix[0] != 0;
}

// What a lookup takes of the project item answering a name. The main thread may free the item
// once the lookup lock is released, so this is copied while it is held.
struct ItemFound {
    bool present = false;
    char local = 0;
    // Folder from the item's file watcher, 0 without one. docontainsfile prefers it to path.
    short watched = 0;
    short path = 0;
};

// The item answering the name (with a requested type's suffix when needed): its name into
// q.name, what the lookup needs of it into out.
bool lookup_project_item(const Query& q, ItemFound* out)
{
    project_lookup_hold hold(q.x);
    t_dataspec* item = project_finditem_anywhere(q.x, q.name);
    // The exact name goes first. Only a name without a requested suffix is extended, so "filter"
    // can find the item "filter.kivpat" while "filter.kivpat" isn't given a second suffix.
    if (!item && q.count > 0 && !has_requested_suffix(q.name, q.types, q.count)) {
        for_each_suffix(q.types, q.count, [&](const char* suffix) {
            item = project_finditem_anywhere(q.x, (std::string(q.name) + suffix).c_str());
            return item != nullptr;
        });
    }
    if (!item)
        return false;
    // From here on the lookup goes by the item's own name, even when the item's folder then can't
    // be found. project_locatefile_flags restores the original if everything fails.
    copy_name(q.name, item->name->name);
    *out = {true, item->local, item->watcher ? filewatcher_getpath(item->watcher) : short(0), item->path};
    return true;
}

// A project item answering the name, and the folder it is in.
short docontainsfile(const Query& q, ItemFound* found, bool collectivesok)
{
    *found = {};
    if (!lookup_project_item(q, found))
        return -1;
    // An item marked as not local is left to the kernel's search. The item already answered the
    // request, so no type list is passed.
    if (!found->local) {
        t_fourcc type = 0;
        return locatefile_extended_flags_internal(q.name, q.vol, &type, nullptr, 0,
                                                  kKernelFlags | (collectivesok ? 0 : kNoCollectives));
    }
    if (found->watched) {
        *q.vol = found->watched;
        return 0;
    }
    if (found->path) {
        *q.vol = found->path;
        return 0;
    }
    // A local item with neither a watched folder nor a stored path is searched for by name in the
    // project's folders.
    return doresolvefile(q.x, q.name, q.vol, collectivesok);
}

// The project's folders with the requested types' suffixes: ".pat" tries ".kivpat" first.
short resolvefile_extended(const Query& q)
{
    if (q.count <= 0)
        return -1;
    char suffix[FILEFORMAT_MAX_SUFFIX] = "";
    fileformat_typesuffix(q.name, suffix, q.types, q.count);
    // Each candidate is tried in its own buffer, so q.name changes only when one is found.
    auto attempt = [&](const std::string& candidate) {
        char buf[MAX_FILENAME_CHARS];
        copy_name(buf, candidate.c_str());
        if (doresolvefile(q.x, buf, q.vol, true) != 0)
            return false;
        copy_name(q.name, buf);
        return true;
    };
    if (suffix[0]) {
        const std::string name = q.name;
        // "filter.pat" gives the base "filter", so "filter.kivpat" is tried first and "filter.pat"
        // after it.
        const std::string base = name.substr(0, name.size() - std::strlen(suffix));
        if (std::strcmp(suffix, ".pat") == 0)
            return attempt(base + ".kivpat") || attempt(base + ".pat") ? 0 : -1;
        if (std::strcmp(suffix, ".help") == 0)
            return attempt(base + ".kivhelp") || attempt(base + ".help") ? 0 : -1;
        return attempt(name) ? 0 : -1;
    }
    // Without a suffix, only the name with a suffix appended is tried, type by type, and the first
    // hit wins.
    const std::string name = q.name;
    return for_each_suffix(q.types, q.count, [&](const char* s) { return attempt(name + s); }) ? 0 : -1;
}

// Asks for both default folders, the ordinary one and the one for devices; an id of 0 is passed
// over.
bool inside_default_folders(short folder)
{
    for (long isdevice : {0L, 1L})
        if (short d = project_getdefaultpotentialvol(isdevice); d && path_inpath(folder, d))
            return true;
    return false;
}

// The default path (the folder of the patcher being loaded) unless it belongs to a project.
short locatefile_defaultsearchpath(const Query& q)
{
    const short folder = path_getdefault();
    if (!folder)
        return -1;
    bool allowed = true;
    bool decided = false;
    {
        project_lookup_hold hold(q.x);
        if (_project_lookup_tables* tables = q.x->lookup) {
            const auto known = tables->defaultfolders.find(folder);
            if (known != tables->defaultfolders.end()) {
                allowed = known->second;
                decided = true;
            }
        }
    }
    if (!decided) {
        char own[MAX_FILENAME_CHARS];
        short parent = 0;
        // Decided without the lock, so two threads may both work it out and store their result.
        // The folder is refused when it lies in a default projects folder, or when it or its
        // parent contains a project.
        allowed = !inside_default_folders(folder) && !project_path_contains_project(folder) &&
                  !(path_getname(folder, own, &parent) == 0 && parent && project_path_contains_project(parent));
        project_lookup_hold hold(q.x);
        if (_project_lookup_tables* tables = q.x->lookup)
            tables->defaultfolders[folder] = allowed;
    }
    if (!allowed)
        return -1;
    return path_locatefile_defaultsearchpath(q.name, q.vol, q.type, q.types, q.count);
}

// The lookup for callers that exclude collectives: items, path cache, device patcher's folder,
// kernel, default path. It tries names as given and leaves restoring a changed name to the caller.
short nocollectives(const Query& q, char* local)
{
    auto placed = [&](char where) {
        if (local)
            *local = where;
        return short(0);
    };
    ItemFound item;
    if (docontainsfile(q, &item, false) == 0) {
        set_type(q);
        return placed(item.local);
    }
    bool cached = false;
    {
        project_lookup_hold hold(q.x);
        cached = q.x->pathcache &&
                 pathcache_fast_locatefile(q.x->pathcache, q.name, q.vol, q.type, q.types, q.count) == 0;
    }
    if (cached) {
        set_type(q);
        return placed(1);
    }
    if (in_folder(q.name, device_patcher_folder(q.x), q.vol)) {
        set_type(q);
        return placed(1);
    }
    if (kernel_search(q, kNoCollectives) == 0)
        return placed(0);
    // Here a default path hit counts only when its folder id is negative.
    if (locatefile_defaultsearchpath(q) == 0 && *q.vol < 0)
        return placed(1);
    return -1;
}

}  // namespace

// On entry *local says where the file is wanted: 0 asks for the kernel's search first, another
// value for an item with that same flag, and a null pointer for no preference. On success it tells
// where the file was found, 0 for the kernel's search.
short project_locatefile_flags(t_project* x, char* name, short* vol, t_fourcc* type, const t_fourcc* typelist,
                               long numtypes, char* local, long flags)
{
    if (!x || !name || !name[0] || !vol || !type)
        return -1;
    // The steps below may shorten the name or add suffixes, so a failed lookup puts the original
    // back.
    char saved[MAX_FILENAME_CHARS];
    copy_name(saved, name);
    const Query q{x, name, vol, type, typelist, short(numtypes)};
    auto fail = [&] {
        copy_name(name, saved);
        return short(-1);
    };
    auto placed = [&](char where) {
        if (local)
            *local = where;
        return short(0);
    };
    char folder[MAX_PATH_CHARS] = "";
    char file[MAX_FILENAME_CHARS] = "";
    path_splitnames(name, folder, file);
    const bool both = folder[0] && file[0];
    const bool wantsglobal = local && *local == 0;
    // A name with a folder part goes to the kernel whole. If that misses, only the file part goes
    // on: "sub/filter.kivpat" is then looked for as "filter.kivpat".
    if (both || wantsglobal) {
        if (kernel_search(q, flags) == 0)
            return placed(0);
        if (both)
            copy_name(name, file);
    }
    if (flags & kNoCollectives)
        return nocollectives(q, local) == 0 ? 0 : fail();
    ItemFound item;
    // Kept apart from *vol, so an item that is found but not yet accepted doesn't touch the
    // caller's folder.
    short itemvol = 0;
    {
        const Query iq{x, name, &itemvol, type, typelist, short(numtypes)};
        if (docontainsfile(iq, &item, true) != 0)
            itemvol = 0;
    }
    // An item placed otherwise than the caller asked is held back. The project's folders get the
    // next try, and the item is used after them if they miss.
    if (item.present && itemvol && (!local || item.local == *local)) {
        *vol = itemvol;
        set_type(q);
        return placed(item.local);
    }
    if ((numtypes > 0 ? resolvefile_extended(q) : doresolvefile(x, name, vol, true)) == 0) {
        set_type(q);
        return placed(1);
    }
    if (item.present && itemvol) {
        *vol = itemvol;
        set_type(q);
        return placed(item.local);
    }
    if (local)
        *local = 0;
    // Callers who wanted the global file had this search at the start. For a name that came with a
    // folder, this is the first kernel search for the bare file name.
    if (!wantsglobal && kernel_search(q, flags) == 0)
        return placed(0);
    if (locatefile_defaultsearchpath(q) == 0) {
        set_type(q);
        return placed(1);
    }
    return fail();
}

t_kiv_err project_object_locatefile(t_project* x, char* name, short* vol, t_fourcc* type, const t_fourcc* typelist,
                                    long numtypes, long flags)
{
    if (!x || !name)
        return KIV_ERR_GENERIC;
    // Taken before the search, which may rewrite name, so that both table accesses use the same
    // key.
    symbol* key = gensym(name);
    if (project_lookup_hold hold(x); _project_lookup_tables* tables = x->lookup) {
        const auto it = tables->missed.find(key);
        if (it != tables->missed.end()) {
            const Missed& m = it->second;
            if (numtypes > 0) {
                for (long i = 0; i < numtypes; ++i)
                    if (m.types.count(typelist[i]))
                        return KIV_ERR_GENERIC;
            } else if (m.untyped) {
                // An untyped request that has missed once fails here without a new search until
                // the opening ends.
                return KIV_ERR_GENERIC;
            }
        }
    }
    // Runs with the lock released, since the steps inside take it for themselves.
    if (project_locatefile_flags(x, name, vol, type, typelist, numtypes, nullptr, flags) == 0)
        return KIV_ERR_NONE;
    if (project_lookup_hold hold(x); _project_lookup_tables* tables = x->lookup) {
        const auto it = tables->missed.find(key);
        if (it == tables->missed.end()) {
            tables->missed[key].untyped = numtypes <= 0;
        } else {
            for (long i = 0; i < numtypes; ++i)
                it->second.types.insert(typelist[i]);
            if (numtypes <= 0)
                it->second.untyped = true;
        }
    }
    return KIV_ERR_GENERIC;
}

// Looks only in the project's own folders, for the name as given, without consulting items or
// types. A path cache hit may rewrite name.
short project_doresolvefile(t_project* x, char* name, short* outvol)
{
    return x && name && outvol ? doresolvefile(x, name, outvol, true) : -1;
}

// Openings nest: going from depth 0 to 1 makes the tables, and an inner opening shares them. Each
// call needs its project_opening_end, or old misses would go on hiding files that have since
// appeared.
void project_opening_begin(t_project* x)
{
    if (!x)
        return;
    project_lookup_hold hold(x);
    if (x->openingdepth++ == 0)
        x->lookup = new _project_lookup_tables;
}

void project_opening_end(t_project* x)
{
    if (!x || x->openingdepth <= 0)
        return;
    project_lookup_hold hold(x);
    // The tables go with the outermost opening, under the lock, so a lookup that is reading them
    // finishes first.
    if (--x->openingdepth == 0) {
        delete x->lookup;
        x->lookup = nullptr;
    }
}
