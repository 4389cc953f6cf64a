// Path cache: making and freeing caches, entering and removing folders and files.
#include <algorithm>
#include <cstring>

#include "filelookup/filewatcher_internal.h"
#include "files/path_lock.h"
#include "filelookup/pathcache_internal.h"
#include "files/pathlist_internal.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"
#include "kiv/pathlist.h"
#include "kiv/text.h"

using namespace kiv::files;

namespace {

constexpr long kDefaultSlots = 101;

void copy_cut(const char* name, char* out)
{
    strncpy_zero(out, name, kCacheNameBytes);
}

// The watcher of a folder entry reports here.
void folder_changed(void* data, const char*, short path)
{
    auto* folder = static_cast<FolderEntry*>(data);
    t_pathcache_fast* cache = folder->cache;
    if (cache->changed)
        cache->changed(cache->changed_data, path);
}

}  // namespace

namespace kiv::files {

void pathcache_lower(const char* name, char* out)
{
    copy_cut(name, out);
    for (char* p = out; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
}

std::unique_ptr<FileEntry> pathcache_enter(t_pathcache_fast* cache, FolderEntry* folder, const char* name,
                                           short path, t_fourcc type, const t_fileref* ref)
{
    if (!name || !*name || path_folder_filtered_by_name(name))
        return nullptr;
    auto e = std::make_unique<FileEntry>();
    char cut[kCacheNameBytes];
    copy_cut(name, cut);
    if (!type) {
        symbol* suffix = nullptr;
        if (const t_fileformat_row* row = fileformat_typelist_findtype(cut, &suffix))
            type = row->type;
    }
    char base[kCacheNameBytes];
    std::strcpy(base, cut);
    if (type)
        fileformat_stripsuffixnosub(base, &type, 1, 0);
    char lowered[kCacheNameBytes];
    pathcache_lower(base, lowered);
    e->base = gensym(lowered);
    pathcache_lower(cut, lowered);
    e->full = gensym(lowered);
    e->name = gensym(name);
    e->type = type;
    e->path = path;
    e->flags = folder ? 0L : long(kFileSingle);
    e->folder = folder;
    if (ref) {
        t_fileref copy = *ref;
        if (fileref_getdatesandsize(&copy, &e->modified, nullptr, nullptr, &e->size) != 0)
            e->modified = e->size = 0;
    } else {
        t_ptr_uint modified = 0, size = 0;
        path_getfiledatesandsize(name, path, nullptr, &modified, nullptr, &size);
        e->modified = modified;
        e->size = size;
    }
    std::unique_ptr<BaseEntry>* base_entry = cache->bases.find(e->base);
    if (!base_entry) {
        cache->bases.insert(e->base, std::make_unique<BaseEntry>());
        base_entry = cache->bases.find(e->base);
    }
    if (FileEntry** first = cache->files.find(e->full)) {
        (*first)->flags |= kFileDuplicate;
        pathcache_add_duplicate(cache, e->name, path);
    } else {
        cache->files.insert(e->full, e.get());
    }
    (*base_entry)->files.push_back(e.get());
    return e;
}

void pathcache_take_key(t_pathcache_fast* cache, FileEntry* e)
{
    FileEntry** stored = cache->files.find(e->full);
    if (!stored || *stored != e)
        return;
    cache->files.take(e->full);
    // A further file of that name, entered later, answers for it from now on.
    if (std::unique_ptr<BaseEntry>* base = cache->bases.find(e->base))
        for (FileEntry* other : (*base)->files)
            if (other != e && other->full == e->full && !other->stale) {
                cache->files.insert(e->full, other);
                return;
            }
}

void pathcache_unlink(t_pathcache_fast* cache, FileEntry* e)
{
    pathcache_take_key(cache, e);
    if (std::unique_ptr<BaseEntry>* base = cache->bases.find(e->base)) {
        auto& list = (*base)->files;
        list.erase(std::remove(list.begin(), list.end(), e), list.end());
        if (list.empty())
            cache->bases.take(e->base);
    }
}

void pathcache_discard(t_pathcache_fast* cache, FileEntry* e)
{
    pathcache_unlink(cache, e);
    auto drop = [e](std::vector<std::unique_ptr<FileEntry>>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [e](const auto& p) { return p.get() == e; }), v.end());
    };
    if (e->folder)
        drop(e->folder->files);
    else
        drop(cache->singles);
}

}  // namespace kiv::files

extern "C" {

t_pathcache_fast* pathcache_fast_new(long slots)
{
    return new (std::nothrow) _pathcache_fast(slots > 0 ? slots : kDefaultSlots);
}

void pathcache_fast_free(t_pathcache_fast* cache)
{
    if (!cache)
        return;
    PathListsLock hold;
    delete cache;
}

long pathcache_fast_slots(const t_pathcache_fast* cache)
{
    return cache ? cache->slots : 0;
}

void pathcache_fast_setfolderchangedcallback(t_pathcache_fast* cache, t_pathcache_folderchanged_fn fn, void* data)
{
    if (!cache)
        return;
    PathListsLock hold;
    cache->changed = fn;
    cache->changed_data = data;
}

short pathcache_fast_addfolder(t_pathcache_fast* cache, short path)
{
    if (!cache || path_folder_filtered(path))
        return -1;
    PathListsLock hold;
    if (cache->folders.find(path))
        pathcache_fast_removefolder(cache, path);
    auto folder = std::make_unique<FolderEntry>();
    folder->path = path;
    folder->cache = cache;
    // Watched before it is read, so that no change in between is missed.
    folder->watcher = filewatcher_new_report(&folder_changed, folder.get(), path, nullptr);
    if (folder->watcher) {
        filewatcher_set_background(folder->watcher);
        filewatcher_start(folder->watcher);
    }
    t_folderstate* state = path_openfolder(path);
    if (!state)
        return -1;
    t_fileref ref{};
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfileref(state, &ref, 0)) {
        name[0] = '\0';
        fileref_getname(&ref, name);
        if (auto e = pathcache_enter(cache, folder.get(), name, path, 0, &ref)) {
            folder->newest = std::max(folder->newest, e->modified);
            folder->files.push_back(std::move(e));
        }
    }
    path_closefolder(state);
    cache->folders.insert(path, std::move(folder));
    return 0;
}

short pathcache_fast_addfile(t_pathcache_fast* cache, const char* name, short path, t_fourcc type)
{
    if (!cache || !name)
        return -1;
    PathListsLock hold;
    auto e = pathcache_enter(cache, nullptr, name, path, type, nullptr);
    if (!e)
        return -1;
    cache->singles.push_back(std::move(e));
    return 0;
}

void pathcache_fast_removefolder(t_pathcache_fast* cache, short path)
{
    if (!cache)
        return;
    PathListsLock hold;
    std::unique_ptr<FolderEntry> folder = cache->folders.take(path);
    if (folder)
        for (auto& e : folder->files)
            pathcache_unlink(cache, e.get());
}

short pathcache_fast_removefileinfolder(t_pathcache_fast* cache, const char* name, short path)
{
    if (!cache || !name)
        return -1;
    PathListsLock hold;
    if (!path) {
        char found[MAX_FILENAME_CHARS];
        copy_cut(name, found);
        FileEntry* e = nullptr;
        short where = 0;
        t_fourcc type = 0;
        const short err = pathcache_fast_locate_entry(cache, found, &where, &type, nullptr, 0, &e);
        if (err == 0 && e)
            pathcache_discard(cache, e);
        return err;
    }
    FileEntry** stored = cache->files.find(gensym(name));
    if (!stored)
        return -1;
    FileEntry* e = *stored;
    if (e->path == path)
        pathcache_discard(cache, e);
    else
        e->flags &= ~kFileDuplicate;
    return 0;
}

short pathcache_fast_containsfolder(t_pathcache_fast* cache, short path)
{
    if (!cache)
        return 0;
    PathListsLock hold;
    return cache->folders.find(path) ? 1 : 0;
}

}
