// Path cache: making and freeing caches, entering and removing folders and files.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "filelookup/filewatcher_internal.h"
#include "files/folder_iter.h"
#include "files/path_lock.h"
#include "files/path_table.h"
#include "filelookup/pathcache_internal.h"
#include "files/pathlist_internal.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"
#include "kiv/pathlist.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/utf.h"

using namespace kiv::files;

namespace {

// Fills and empties the cache's tables. A folder's files belong to its FolderEntry and single
// files to the singles list, while the two key tables hold plain pointers to them, so an entry
// must be unlinked before it is freed. Adding a folder or a file goes through pathcache_enter,
// which builds the keys and links the entry. The public calls that touch the tables take the path
// lists lock; pathcache_enter and the unlinking helpers take none and rely on their caller holding
// it.
constexpr long kDefaultSlots = 101;

void copy_cut(const char* name, char* out)
{
    strncpy_zero(out, name, kCacheNameBytes);
}

// The watcher of a folder entry reports here (the watched folder may be another while the
// entry's own folder is missing).
void folder_changed(void* data, const char*, short)
{
    auto* folder = static_cast<FolderEntry*>(data);
    t_pathcache_fast* cache = folder->cache;
    // The entry's own path is passed on, since pathcache_fast_awaitfolder watches a different
    // folder from the one it waits for.
    if (cache->changed)
        cache->changed(cache->changed_data, folder->path);
}

// A new entry of the folder without files, its watcher on the watched folder started.
std::unique_ptr<FolderEntry> watched_entry(t_pathcache_fast* cache, short path, short watched)
{
    auto folder = std::make_unique<FolderEntry>();
    folder->path = path;
    folder->cache = cache;
    // The watcher keeps a raw pointer to the entry. Moving the unique_ptr into the table leaves
    // that address valid, and the entry's destructor frees the watcher.
    folder->watcher = filewatcher_new_report(&folder_changed, folder.get(), watched, nullptr);
    // Without a watcher the entry still works but reports no changes.
    if (folder->watcher) {
        filewatcher_set_background(folder->watcher);
        filewatcher_start(folder->watcher);
    }
    return folder;
}

}  // namespace

namespace kiv::files {

namespace {

// The largest long sorts after any position a folder can have in the list.
constexpr long kOffTheList = LONG_MAX;

// The entry's place in the search list; files of folders off the list and single files come
// after every folder on it.
long list_rank(const FileEntry* e)
{
    if (!e->folder)
        return kOffTheList;
    // The rank is the number of links before the folder, counted afresh from the list as it stands
    // now; a folder listed twice counts by its first link.
    long rank = 0;
    for (const t_pathlink* link = g_path_pathlist_search; link; link = link->next, ++rank)
        if (link->path == e->path)
            return rank;
    return kOffTheList;
}

// Puts the entry after every file of its rank or an earlier one; its index.
size_t insert_in_list_order(std::vector<FileEntry*>& list, FileEntry* e)
{
    size_t at = list.size();
    if (at) {
        const long rank = list_rank(e);
        // The strict comparison keeps files of equal rank in the order entered. With ranks 0, 2, 2
        // present, a new 2 goes to index 3 and a new 1 to index 1.
        while (at > 0 && list_rank(list[at - 1]) > rank)
            --at;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), e);
    return at;
}

// The table is searched again after the insertion because insert returns nothing. The KeyEntry
// lives on the heap, so the reference stays good when other keys are added.
KeyEntry& key_entry(SlotTable<symbol*, std::unique_ptr<KeyEntry>>& table, symbol* key)
{
    std::unique_ptr<KeyEntry>* entry = table.find(key);
    if (!entry) {
        table.insert(key, std::make_unique<KeyEntry>());
        entry = table.find(key);
    }
    return **entry;
}

// Takes the entry out of the key's list, and the key out of the table when none is left.
void leave_key(SlotTable<symbol*, std::unique_ptr<KeyEntry>>& table, symbol* key, FileEntry* e)
{
    std::unique_ptr<KeyEntry>* entry = table.find(key);
    if (!entry)
        return;
    auto& list = (*entry)->files;
    list.erase(std::remove(list.begin(), list.end(), e), list.end());
    // Dropping an emptied list keeps the rule that a key in the table has at least one file, on
    // which taking files.front() depends.
    if (list.empty())
        table.take(key);
}

}  // namespace

// out must hold kCacheNameBytes bytes. Bytes outside A to Z pass unchanged, so multibyte
// characters are not altered.
void pathcache_lower(const char* name, char* out)
{
    copy_cut(name, out);
    for (char* p = out; *p; ++p)
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
}

void pathcache_compose(const char* name, char* out)
{
    char* composed = nullptr;
    const bool ascii = std::all_of(name, name + std::strlen(name), [](char c) { return (c & 0x80) == 0; });
    // If the conversion does not return 1 with a string, the name is used as given, only cut.
    if (!ascii && kivstring_conform(name, static_cast<long>(std::strlen(name)), &composed, nullptr) == 1 &&
        composed) {
        copy_cut(composed, out);
        sysmem_freeptr(composed);
        return;
    }
    copy_cut(name, out);
}

// The caller must take ownership of the result, because both tables already point to it. A null
// result means nothing was linked.
std::unique_ptr<FileEntry> pathcache_enter(t_pathcache_fast* cache, FolderEntry* folder, const char* name,
                                           const char* on_disk, short path, t_fourcc type, const t_fileref* ref)
{
    if (!name || !*name || path_folder_filtered_by_name(name))
        return nullptr;
    auto e = std::make_unique<FileEntry>();
    char cut[kCacheNameBytes];
    pathcache_compose(name, cut);
    // Without a given type the suffix decides; if no format matches, the type stays 0 and the base
    // keeps its suffix.
    if (!type) {
        symbol* suffix = nullptr;
        if (const t_fileformat_row* row = fileformat_typelist_findtype(cut, &suffix))
            type = row->type;
    }
    // For "Kick.wav", with a type whose suffix is ".wav", the full key is "kick.wav" and the base
    // key "kick", while composed keeps the capital.
    char base[kCacheNameBytes];
    std::strcpy(base, cut);
    if (type)
        fileformat_stripsuffixnosub(base, &type, 1, 0);
    char lowered[kCacheNameBytes];
    pathcache_lower(base, lowered);
    e->base = gensym(lowered);
    pathcache_lower(cut, lowered);
    e->full = gensym(lowered);
    e->composed = gensym(cut);
    e->name = gensym(on_disk && *on_disk ? on_disk : name);
    e->type = type;
    e->path = path;
    e->flags = folder ? 0L : long(kFileSingle);
    e->folder = folder;
    if (ref) {
        // The call needs a writable reference, hence the copy. If it fails, both values are set to
        // 0, so no half-read pair is kept.
        t_fileref copy = *ref;
        if (fileref_getdatesandsize(&copy, &e->modified, nullptr, nullptr, &e->size) != 0)
            e->modified = e->size = 0;
    } else {
        t_ptr_uint modified = 0, size = 0;
        path_getfiledatesandsize(e->name->name, path, nullptr, &modified, nullptr, &size);
        e->modified = modified;
        e->size = size;
    }
    insert_in_list_order(key_entry(cache->bases, e->base).files, e.get());
    auto& named = key_entry(cache->files, e->full).files;
    const size_t at = insert_in_list_order(named, e.get());
    if (named.size() > 1) {
        // The file earliest in the search list answers the name; the others are duplicates.
        FileEntry* first = named.front();
        // If the new file went to the front, the former first, now at index 1, is the further one.
        // With a file at rank 3 present and a new one at rank 1, the new file answers the name and
        // the old one is noted as duplicate.
        FileEntry* further = at == 0 ? named[1] : e.get();
        first->flags |= kFileDuplicate;
        pathcache_add_duplicate(cache, further->name, further->path);
        // The new first file may still be noted as a duplicate, so that note is dropped now that
        // it answers the name.
        if (at == 0)
            pathcache_add_duplicate(cache, first->name, first->path, true);
    }
    return e;
}

void pathcache_take_key(t_pathcache_fast* cache, FileEntry* e)
{
    leave_key(cache->files, e->full, e);
}

void pathcache_unlink(t_pathcache_fast* cache, FileEntry* e)
{
    pathcache_take_key(cache, e);
    leave_key(cache->bases, e->base, e);
}

void pathcache_discard(t_pathcache_fast* cache, FileEntry* e)
{
    // Unlinking comes first because it reads the entry's keys, and drop then frees the entry. The
    // caller's pointer is dead afterwards.
    pathcache_unlink(cache, e);
    auto drop = [e](std::vector<std::unique_ptr<FileEntry>>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [e](const auto& p) { return p.get() == e; }), v.end());
    };
    if (e->folder)
        drop(e->folder->files);
    else
        drop(cache->singles);
}

short pathcache_fast_awaitfolder(t_pathcache_fast* cache, short path)
{
    if (!cache)
        return -1;
    PathListsLock hold;
    char native[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(path, "", native) != 0)
        return -1;
    std::string above = native;
    struct stat st;
    // For "/a/b/c" this tries "/a/b", then "/a", and stops at "/" without testing it.
    do {
        const size_t slash = above.find_last_of('/');
        if (slash == std::string::npos)
            return -1;
        // A slash at index 0 would leave an empty string, so one character is kept to give "/".
        above.resize(slash ? slash : 1);
    } while (above != "/" && (::stat(above.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)));
    const short watched = path_folder_from_name(above.c_str());
    if (!watched)
        return -1;
    // The old entry goes only after the steps that can return -1, so those failures leave the
    // cache as it was. It has to go, because SlotTable::insert does not replace an existing key.
    pathcache_fast_removefolder(cache, path);
    cache->folders.insert(path, watched_entry(cache, path, watched));
    return 0;
}

}  // namespace kiv::files

extern "C" {

t_pathcache_fast* pathcache_fast_new(long slots)
{
    // A count of zero or less gives 101 slots. The count stays fixed, since a key's slot is its
    // value modulo it.
    return new (std::nothrow) _pathcache_fast(slots > 0 ? slots : kDefaultSlots);
}

void pathcache_fast_free(t_pathcache_fast* cache)
{
    if (!cache)
        return;
    PathListsLock hold;
    // Deleting the cache destroys its folder entries, which free their watchers.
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
    // A null function turns the reports off, as folder_changed tests for it.
    cache->changed = fn;
    cache->changed_data = data;
}

short pathcache_fast_addfolder(t_pathcache_fast* cache, short path)
{
    if (!cache || path_folder_filtered(path))
        return -1;
    PathListsLock hold;
    // Adding a folder again reads it anew; the old entry goes first so that its files are not
    // entered twice.
    if (cache->folders.find(path))
        pathcache_fast_removefolder(cache, path);
    // Watched before it is read, so that no change in between is missed.
    std::unique_ptr<FolderEntry> folder = watched_entry(cache, path, path);
    t_folderstate* state = path_openfolder(path);
    // The new entry is not in the table yet, so returning here frees it along with its watcher. A
    // folder that was cached before is then gone from the cache.
    if (!state)
        return -1;
    if (t_pathobject record; path_lookup(path, &record) == 0)
        folder->native = record.ref.path;
    t_fileref ref{};
    char name[MAX_FILENAME_CHARS];
    char on_disk[MAX_FILENAME_CHARS];
    while (path_foldernextfileref_ondisk(state, &ref, on_disk)) {
        name[0] = '\0';
        fileref_getname(&ref, name);
        // Files are linked into the key tables before their folder is in the folder table; the
        // lock covers that interval. Filtered names give null and are skipped.
        if (auto e = pathcache_enter(cache, folder.get(), name, on_disk, path, 0, &ref)) {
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
    // Nothing checks for an earlier entry, so adding the same file twice makes two entries under
    // one key.
    auto e = pathcache_enter(cache, nullptr, name, nullptr, path, type, nullptr);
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
    // The entry is now owned here, so its files can be unlinked while they still exist. It is
    // freed on return, before the lock is released, as it was declared after the lock.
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
    // Path 0 means whichever file the lookup would find for the name, and the lookup's own error
    // is returned.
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
    std::unique_ptr<KeyEntry>* named = cache->files.find(gensym(name));
    if (!named)
        return -1;
    FileEntry* e = (*named)->files.front();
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
    // A folder that pathcache_fast_awaitfolder is waiting for counts as contained, although it has
    // no files.
    return cache->folders.find(path) ? 1 : 0;
}

}
