// What a path cache holds: counts, its folders, folder signatures and the dump.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/path_lock.h"
#include "filelookup/pathcache_internal.h"
#include "kiv/fileref.h"
#include "kiv/linklist.h"
#include "kiv/post.h"
#include "kiv/signedtext.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"

using namespace kiv::files;

namespace {

// Reports what a cache holds without changing it: table counts, folder ids, a digest for one
// folder, or a full listing to the console. The digest is built by folder_signature for both the
// dump and the public call. Table reads happen under the path lists lock, so what is reported
// together belongs to one state of the cache.
constexpr size_t kRecordBytes = 1024;

// The digest of the folder's records ("%s%lu%lu" name, date, size, each ended by its zero).
short folder_signature(const FolderEntry& folder, char** out)
{
    *out = nullptr;
    // A folder without files has no signature: the result is -1 and the output stays null.
    if (folder.files.empty())
        return -1;
    std::string bytes;
    // Records are joined in folder order, so the same files in another order give another digest.
    // The type takes no part in it.
    for (const auto& e : folder.files) {
        char record[kRecordBytes];
        // A file "a.txt" with date 12 and size 3 gives "a.txt123". A record that would overflow
        // the buffer is cut to 1023 characters.
        std::snprintf(record, sizeof record, "%s%lu%lu", e->name->name, static_cast<unsigned long>(e->modified),
                      static_cast<unsigned long>(e->size));
        // The added 1 takes in the terminating zero, which keeps neighbouring records apart.
        bytes.append(record, std::strlen(record) + 1);
    }
    return md5_hash(bytes.data(), static_cast<t_atom_long>(bytes.size()), out) == 0 ? 0 : -1;
}

void dump_folder(const FolderEntry& folder)
{
    char* signature = nullptr;
    folder_signature(folder, &signature);
    t_datetime when{};
    systime_secondstodate(static_cast<int64_t>(folder.newest), &when);
    // If the path cannot be converted, the line ends with an empty path instead of unset bytes.
    char full[MAX_PATH_CHARS];
    if (path_topathname(folder.path, "", full) != 0)
        full[0] = '\0';
    cpost("folder: %s    %4lu-%02lu-%02lu %02lu:%02lu:%02lu    %s\n", signature ? signature : "(null)",
          static_cast<unsigned long>(when.year), static_cast<unsigned long>(when.month),
          static_cast<unsigned long>(when.day), static_cast<unsigned long>(when.hour),
          static_cast<unsigned long>(when.minute), static_cast<unsigned long>(when.second), full);
    // The digest text belongs to whoever asked for it, so callers of
    // pathcache_fast_foldersignature have to free it too.
    if (signature)
        sysmem_freeptr(signature);
    for (const auto& e : folder.files) {
        t_datetime d{};
        systime_secondstodate(static_cast<int64_t>(e->modified), &d);
        // The four characters are printed from the highest byte down: 0x54455854 comes out as
        // 'TEXT'.
        const t_fourcc t = e->type;
        cpost("%10lu    '%c%c%c%c'    %4u-%02u-%02u %02u:%02u:%02u    %s\n", static_cast<unsigned long>(e->size),
              static_cast<char>(t >> 24), static_cast<char>(t >> 16), static_cast<char>(t >> 8), static_cast<char>(t),
              static_cast<unsigned>(d.year), static_cast<unsigned>(d.month), static_cast<unsigned>(d.day),
              static_cast<unsigned>(d.hour), static_cast<unsigned>(d.minute), static_cast<unsigned>(d.second),
              e->name->name);
    }
    cpost("%s\n", std::string(76, '-').c_str());
}

}  // namespace

extern "C" {

// Files and basenames are counted by key, so two files sharing a full name add one to files. Each
// output may be null, and a null cache gives zeros.
void pathcache_fast_counts(const t_pathcache_fast* cache, long* folders, long* files, long* basenames)
{
    PathListsLock hold;
    if (folders)
        *folders = cache ? static_cast<long>(cache->folders.size()) : 0;
    if (files)
        *files = cache ? static_cast<long>(cache->files.size()) : 0;
    if (basenames)
        *basenames = cache ? static_cast<long>(cache->bases.size()) : 0;
}

t_linklist* pathcache_fast_getpaths(t_pathcache_fast* cache)
{
    t_linklist* list = linklist_new();
    if (!list || !cache)
        return list;
    linklist_flags(list, 0x2);
    PathListsLock hold;
    // The items are path ids in pointer form, to be cast back and never dereferenced. They come in
    // slot order: with 101 slots, id -5 is taken as 65531 and lies in slot 83.
    cache->folders.each([list](short path, std::unique_ptr<FolderEntry>&) {
        linklist_append(list, reinterpret_cast<void*>(static_cast<t_atom_long>(path)));
    });
    return list;
}

short pathcache_fast_foldersignature(t_pathcache_fast* cache, short path, char** out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!cache)
        return -1;
    PathListsLock hold;
    // The pointer leads into the table itself, so it is good only while the lock is held and the
    // table is unchanged.
    std::unique_ptr<FolderEntry>* folder = cache->folders.find(path);
    return folder ? folder_signature(**folder, out) : -1;
}

void pathcache_fast_dump(t_pathcache_fast* cache)
{
    if (!cache)
        return;
    PathListsLock hold;
    cpost("pathcache_fast_dump: %d folders, %d files, and %d basenames\n", static_cast<int>(cache->folders.size()),
          static_cast<int>(cache->files.size()), static_cast<int>(cache->bases.size()));
    cache->folders.each([](short, std::unique_ptr<FolderEntry>& f) { dump_folder(*f); });
}

}
