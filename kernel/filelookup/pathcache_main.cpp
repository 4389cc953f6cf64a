// The main path cache over the search list: building it, keeping it in step with the search
// list, and the change reports of its folders.
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "files/path_lock.h"
#include "filelookup/pathcache_internal.h"
#include "files/pathlist_internal.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/pathcache.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"

using namespace kiv::files;

namespace {

constexpr long kMainCacheSlots = 997;

t_pathcache_fast* s_cache = nullptr;

bool cache_add(short path)
{
    PathListsLock hold;
    return s_cache && pathcache_fast_addfolder(s_cache, path) == 0;
}

void cache_remove(short path)
{
    PathListsLock hold;
    if (s_cache)
        pathcache_fast_removefolder(s_cache, path);
}

PathListHooks make_hooks()
{
    PathListHooks h = pathlist_hooks();
    h.cache_add = cache_add;
    h.cache_remove = cache_remove;
    return h;
}

// A rescan of a folder with sub-folders: links of sub-folders still there lose their mark,
// new sub-folders are appended.
short rescan_fn(t_pathlink** list, short folder, short root, short parent)
{
    if (t_pathlink* link = pathlist_find(*list, folder)) {
        link->mark = 0;
        return 1;
    }
    pathlink_add(list, folder, root, parent);
    return 1;
}

void mark_below(short parent)
{
    for (t_pathlink* link = g_path_pathlist_search; link; link = link->next)
        if (link->parent == parent && !link->mark && link->path != parent) {
            link->mark = 1;
            mark_below(link->path);
        }
}

// Whether the folder is still there (its table entry outlives it).
bool folder_exists(short path)
{
    char native[MAX_PATH_CHARS];
    struct stat st;
    return path_toabsolutesystempath(path, "", native) == 0 && ::stat(native, &st) == 0 && S_ISDIR(st.st_mode);
}

void rescan_subfolders(t_pathlink* link)
{
    for (t_pathlink* l = g_path_pathlist_search; l; l = l->next)
        l->mark = 0;
    link->mark = 1;
    mark_below(link->path);
    const short path = link->path;
    path_eachdo(path, rescan_fn, &g_path_pathlist_search, link->root);
    if (t_pathlink* again = pathlist_find(g_path_pathlist_search, path))
        again->mark = 0;
    std::vector<short> gone;
    for (const t_pathlink* l = g_path_pathlist_search; l; l = l->next)
        if (l->mark)
            gone.push_back(l->path);
    for (short p : gone)
        path_remove(&g_path_pathlist_search, p, 0);
}

}  // namespace

extern "C" {

// A watched folder of the main cache changed: a folder that is missing stays on the search
// list, its files leave the cache, and it is read again when it comes back; otherwise its
// sub-folders are brought up to date and its files read anew.
void path_pathcache_notifyfolderchanged(void*, short path)
{
    PathListsLock hold;
    if (!folder_exists(path)) {
        if (s_cache)
            pathcache_fast_awaitfolder(s_cache, path);
        return;
    }
    if (t_pathlink* link = pathlist_find(g_path_pathlist_search, path); link && link->recursive)
        rescan_subfolders(link);
    if (!s_cache)
        return;
    pathcache_fast_removefolder(s_cache, path);
    if (pathcache_fast_addfolder(s_cache, path) == 0)
        if (auto db = pathlist_hooks().database_addfolder)
            db(path);
}

void path_buildcache(void)
{
    if (!locatefile_getenablepathcache())
        return;
    static const PathListHooks hooks = make_hooks();
    PathListsLock hold;
    if (s_cache) {
        cpost("error: s_pathcache_fast is already allocated!\n");
        pathcache_fast_free(s_cache);
        s_cache = nullptr;
        pathcache_clear_duplicates();
    }
    if (&pathlist_hooks() != &hooks)
        set_pathlist_hooks(&hooks);
    t_pathcache_fast* cache = pathcache_fast_new(kMainCacheSlots);
    if (!cache)
        return;
    pathcache_fast_setfolderchangedcallback(cache, path_pathcache_notifyfolderchanged, nullptr);
    // Set first: files of the same name in several folders are recorded for the main cache.
    s_cache = cache;
    for (const t_pathlink* link = g_path_pathlist_search; link; link = link->next)
        pathcache_fast_addfolder(cache, link->path);
}

void path_freecache(void)
{
    PathListsLock hold;
    pathcache_fast_free(s_cache);
    s_cache = nullptr;
    pathcache_clear_duplicates();
}

t_pathcache_fast* path_getcache(void)
{
    return s_cache;
}

void path_dumppathcache(void)
{
    PathListsLock hold;
    pathcache_fast_dump(s_cache);
}

short path_insearchpath(short path)
{
    PathListsLock hold;
    return pathcache_fast_containsfolder(s_cache, path);
}

}
