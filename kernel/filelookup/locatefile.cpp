// The file lookup: the order of the places a name is looked for, and its entry points.
#include <atomic>
#include <cstring>

#include "filelookup/locate_collective_seam.h"
#include "filelookup/locatefile_internal.h"
#include "files/path_lock.h"
#include "kiv/attr.h"
#include "kiv/eventcontext.h"
#include "kiv/locatefile.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/pathcache.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/text.h"
#include "kiv/sysmem.h"
#include "kiv/utf.h"
#include "objects/app_interfaces.h"
#include "objects/app_interfaces_files.h"

using namespace kiv::files;

namespace {

// When set, locate_core looks no further than the collectives and the support list.
std::atomic<long> s_exclusive{0};
// When set, locate_core goes through the whole search list after the path cache has missed.
std::atomic<long> s_slow_but_complete{0};

void copy_name(char* dst, const char* src)
{
    strncpy_zero(dst, src, MAX_FILENAME_CHARS);
}

// Replaces the name by its composed form when it has one.
void conform_name(char* name)
{
    char* conformed = nullptr;
    if (kivstring_conform(name, static_cast<long>(std::strlen(name)), &conformed, nullptr) == 1 && conformed) {
        copy_name(name, conformed);
        sysmem_freeptr(conformed);
    }
}

// The folder of the file of the patcher being loaded, from the calling thread's event
// contexts (innermost first); 0 when none is known.
short loading_patcher_folder()
{
    // Symbols are unique per name, so they are fetched once and the class name can be compared by
    // pointer.
    static symbol* const jpatcher = gensym("jpatcher");
    static symbol* const patcher_key = gensym("#P");
    static symbol* const toppatcher = gensym("toppatcher");
    static symbol* const vol = gensym("vol");
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous) {
        void* x = ec->data;
        if (!x || object_isnogood(x))
            continue;
        void* patcher = x;
        // The context's data may be the patcher itself or an object inside one; for the latter the
        // patcher is taken from its "#P" entry.
        if (object_classname(x) != jpatcher && object_obex_lookup(x, patcher_key, &patcher) != 0)
            continue;
        if (!patcher || object_isnogood(patcher))
            continue;
        // The folder is read from the top patcher, so a nested patcher gives the folder of the
        // file that holds it.
        void* top = object_attr_getobj(patcher, toppatcher);
        if (!top)
            continue;
        return static_cast<short>(object_attr_getlong(top, vol));
    }
    return 0;
}

// The patcher's folder is searched before the default list while a patcher loads. The
// default list itself is never changed.
short search_loading_folder(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short count)
{
    const short folder = loading_patcher_folder();
    // Nothing to do for a positive path, which belongs to a collective, or for the default folder.
    // A result of -1 lets locate_core go on.
    if (!folder || folder > 0 || folder == path_getdefault())
        return -1;
    if (kivcore_event_getproject() || eventcontext_insideclass(EVENTCONTEXT_KIND_STARTUP))
        return -1;
    return search_paths({folder}, name, outpath, outtype, types, count);
}

// The name, path and type count only when kept is true.
struct LowPriorityHit {
    bool kept = false;
    char name[MAX_FILENAME_CHARS];
    short path = 0;
    t_fourcc type = 0;
};

// The open collectives; a low-priority hit is kept and the lookup goes on.
short search_collectives(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short count,
                         LowPriorityHit& low)
{
    if (kivcore_event_getproject())
        return -1;
    short lowpriority = 0;
    // The search works on a copy, so the caller's name stays as it was unless a normal hit is
    // returned.
    char found[MAX_FILENAME_CHARS];
    copy_name(found, name);
    short path = 0;
    t_fourcc type = 0;
    short err = collective_filesearch(found, 0, &path, &type, types, count, &lowpriority);
    // The second try adds suffixes, and only when a type list is given to derive them from.
    if (err != 0 && count > 0)
        err = search_with_suffixes({}, true, found, &path, &type, types, count, &lowpriority);
    if (err != 0)
        return -1;
    // Reported as a miss, with the hit stored in low: locate_core falls back on it only if no
    // later place has the file.
    if (lowpriority) {
        low.kept = true;
        copy_name(low.name, found);
        low.path = path;
        low.type = type;
        return -1;
    }
    copy_name(name, found);
    *outpath = path;
    *outtype = type;
    return 0;
}

// The current event's project when the application's project lookup is installed.
object* current_project()
{
    return interface_project_installed() ? kivcore_event_getproject() : nullptr;
}

short give_low(const LowPriorityHit& low, char* name, short* outpath, t_fourcc* outtype)
{
    copy_name(name, low.name);
    *outpath = low.path;
    *outtype = low.type;
    return 0;
}

}  // namespace

namespace kiv::files {

// Tries the places in a fixed order and stops at the first hit. The outputs are written only on a
// hit, and a miss gives back the name as it came in, since a search may have changed it. Returns 0
// or 1. The lock is held throughout, so the path lists stay the same from one step to the next.
short locate_core(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short count, long flags)
{
    PathListsLock hold;
    char saved[MAX_FILENAME_CHARS];
    copy_name(saved, name);
    short path = 0;
    t_fourcc type = 0;
    auto found = [&] {
        *outpath = path;
        *outtype = type;
        return short(0);
    };
    auto missed = [&] {
        copy_name(name, saved);
        return short(1);
    };
    if (looks_like_pathname(name)) {
        // Resolved in a separate buffer: if the file isn't there, a relative name goes on to the
        // lists below unchanged, while any other pathname ends as a miss.
        char resolved[MAX_FILENAME_CHARS];
        copy_name(resolved, name);
        if (path_resolvefile(resolved, 0, &path) == 0 && resolved[0] &&
            path_findfile(resolved, path, &path, &type, types, 0, count, 1) == 0) {
            copy_name(name, resolved);
            return found();
        }
        short relative = 0;
        if (!path_nameisrelative(name, &relative))
            return missed();
    }
    LowPriorityHit low;
    if (!(flags & LOCATEFILE_NOCOLLECTIVES) && search_collectives(name, &path, &type, types, count, low) == 0)
        return found();
    if (s_exclusive.load() || (flags & LOCATEFILE_COLLECTIVEONLY)) {
        // No folder search that could beat the low-priority hit follows in this mode, so it is
        // taken at once, ahead of the support list.
        if (low.kept)
            return give_low(low, name, outpath, outtype);
        if (search_paths(pathlist_paths(g_path_pathlist_support), name, &path, &type, types, count) == 0)
            return found();
        error("%s: no such file in collective", saved);
        return missed();
    }
    if (!(flags & LOCATEFILE_NODEFAULTPATH)) {
        // The loading patcher's folder comes first, so a file beside the patcher wins over one of
        // the same name on the default list. LOCATEFILE_NODEFAULTPATH skips both.
        if (search_loading_folder(name, &path, &type, types, count) == 0)
            return found();
        if (search_paths(pathlist_paths(g_path_pathlist_default), name, &path, &type, types, count) == 0)
            return found();
    }
    // The cache is asked even with LOCATEFILE_NODEFAULTPATH.
    if (t_pathcache_fast* cache = path_getcache())
        if (pathcache_fast_locatefile(cache, name, &path, &type, types, count) == 0)
            return found();
    if (s_slow_but_complete.load() &&
        search_paths(pathlist_paths(g_path_pathlist_search), name, &path, &type, types, count) == 0)
        return found();
    // Last resort: with a low-priority hit at path 5 and a cached file at path -7, the cached file
    // has already been returned; without that file, path 5 is the answer.
    if (low.kept)
        return give_low(low, name, outpath, outtype);
    return missed();
}

}  // namespace kiv::files

extern "C" {

short locatefile_extended(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short numtypes)
{
    if (!name || !outpath || !outtype)
        return 1;
    conform_name(name);
    // While a patcher loads from a collective, that collective comes before the project and all
    // other places.
    if (collective_loading_search(name, outpath, outtype, types, numtypes) == 0)
        return 0;
    // The project's answer is final: a miss there doesn't go on to locate_core.
    if (object* project = current_project())
        return interface_project_object_locatefile(project, name, outpath, outtype, types, numtypes, 0) == 0 ? 0 : 1;
    return locate_core(name, outpath, outtype, types, numtypes, 0);
}

// Unlike locatefile_extended, this doesn't ask the loading collective first.
short locatefile_extended_flags(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                                short numtypes, long flags)
{
    if (!name || !outpath || !outtype)
        return 1;
    conform_name(name);
    if (object* project = current_project())
        return interface_project_object_locatefile(project, name, outpath, outtype, types, numtypes, flags) == 0 ? 0
                                                                                                                 : 1;
    return locate_core(name, outpath, outtype, types, numtypes, flags);
}

// Goes past the project's own lookup straight to locate_core. A current project still has an
// effect there: the open collectives and the loading patcher's folder are then skipped.
short locatefile_extended_flags_internal(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                                         short numtypes, long flags)
{
    if (!name || !outpath || !outtype)
        return 1;
    conform_name(name);
    return locate_core(name, outpath, outtype, types, numtypes, flags);
}

// Any non-zero value is stored as 1, so setting 5 reads back as 1.
void locatefile_setcollectiveexclusive(long on)
{
    s_exclusive.store(on ? 1 : 0);
}

long locatefile_getcollectiveexclusive(void)
{
    return s_exclusive.load();
}

void locatefile_setslowbutcomplete(long on)
{
    s_slow_but_complete.store(on ? 1 : 0);
}

// Constant: locate_core uses the cache whenever path_getcache returns one, with no switch to turn
// it off.
long locatefile_getenablepathcache(void)
{
    return 1;
}

}
