// Path cache lookups, and the report of files of the same name in several folders.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include "files/fileref_internal.h"
#include "files/path_lock.h"
#include "filelookup/pathcache_internal.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"
#include "kiv/locatefile.h"
#include "kiv/post.h"
#include "kiv/text.h"

using namespace kiv::files;

namespace {

// Further folders holding a file of a name, by the name as on disk; main cache only, for the
// whole run.
std::unordered_map<symbol*, std::vector<short>>& duplicates()
{
    static std::unordered_map<symbol*, std::vector<short>> table;
    return table;
}

// The position of the type in the list, or -1.
long rank_of(t_fourcc type, const t_fourcc* types, short count)
{
    for (short i = 0; i < count; ++i)
        if (types[i] == type)
            return i;
    return -1;
}

// A plain file of a folder entry read with one status call: false when it is gone or is no
// plain file (a link or a folder goes the long way).
bool refresh_plain(const FileEntry* e, t_fileinfo* info, bool* gone)
{
    const std::string& folder = e->folder->native;
    const size_t length = std::strlen(e->name->name);
    char native[MAX_PATH_CHARS];
    if (folder.empty() || folder.size() + 1 + length >= sizeof native)
        return false;
    std::memcpy(native, folder.data(), folder.size());
    native[folder.size()] = '/';
    std::memcpy(native + folder.size() + 1, e->name->name, length + 1);
    struct stat st;
    if (::lstat(native, &st) != 0) {
        *gone = true;
        return false;
    }
    if (!S_ISREG(st.st_mode))
        return false;
    *info = t_fileinfo{};
    // The type as the registry gives a file reference's, without asking again whether it is
    // a folder.
    if (fileref_hooks().filetype)
        fileformat_filetype_foldertest(native, 0, &info->type, nullptr, 0, 1, 0);
    return true;
}

// Reads the entry's information again; false when the file is gone.
bool refresh(FileEntry* e, t_fileinfo* info)
{
    bool gone = false;
    if (!(e->folder && refresh_plain(e, info, &gone))) {
        if (gone || path_extendedfileinfo(e->name->name, e->path, info, nullptr, 0, 1) != 0)
            return false;
    }
    e->type = info->type;
    return true;
}

// Whether the entry's name, as far as the asked name goes (its base name, or all of it),
// is spelled exactly as asked; the asked name matches the entry's key there ignoring case.
bool exact_case(const FileEntry* e, const char* asked, size_t length)
{
    return std::strncmp(e->composed->name, asked, length) == 0;
}

// Whether the entry's name on disk starts with the asked bytes: of a composed and a decomposed
// spelling of one name in one folder, the one given answers.
bool same_bytes(const FileEntry* e, const char* raw)
{
    return std::strncmp(e->name->name, raw, std::strlen(raw)) == 0;
}

// Of the files of the name, the first spelled exactly as asked (in its folder, the one with
// the asked bytes), else the first; files marked stale only when no other is left.
FileEntry* from_file_table(t_pathcache_fast* cache, symbol* full, const char* raw, const char* asked,
                           t_fileinfo* info)
{
    std::unique_ptr<KeyEntry>* named = cache->files.find(full);
    if (!named)
        return nullptr;
    const auto& list = (*named)->files;
    FileEntry* e = nullptr;
    bool exact = false;
    for (FileEntry* other : list) {
        if (other->stale)
            continue;
        if (exact) {
            if (other->path != e->path)
                break;
            if (std::strcmp(other->name->name, raw) == 0)
                e = other;
            continue;
        }
        if (std::strcmp(other->composed->name, asked) == 0) {
            e = other;
            exact = true;
            if (std::strcmp(other->name->name, raw) == 0)
                break;
            continue;
        }
        if (!e)
            e = other;
    }
    if (!e)
        e = list.front();
    // A file gone since its folder was read answers this once, then no longer.
    if (!refresh(e, info))
        pathcache_take_key(cache, e);
    return e;
}

// The base list in order: files spelled exactly as asked before the others; within each, a
// file named exactly as asked (with a listed type) before the rest, which rank by the type
// list, the earlier file winning a tie unless the later one, in the same folder, has the asked
// bytes on disk.
FileEntry* from_base_table(t_pathcache_fast* cache, symbol* base, symbol* full, const char* raw,
                           const char* asked, const t_fourcc* types, short count, t_fileinfo* info)
{
    std::unique_ptr<KeyEntry>* entry = cache->bases.find(base);
    if (!entry)
        return nullptr;
    struct Score {
        bool folded;
        bool by_base;
        long rank;
        short path;
        bool other_bytes;
        bool operator<(const Score& o) const
        {
            if (std::tie(folded, by_base, rank) != std::tie(o.folded, o.by_base, o.rank))
                return std::tie(folded, by_base, rank) < std::tie(o.folded, o.by_base, o.rank);
            return path == o.path && other_bytes < o.other_bytes;
        }
    };
    const size_t length = std::strlen(asked);
    FileEntry* taken = nullptr;
    Score taken_score{};
    bool met_stale = false;
    t_fileinfo seen{};
    for (FileEntry* e : (*entry)->files) {
        if (!refresh(e, &seen)) {
            e->stale = 1;
            met_stale = true;
            continue;
        }
        const long rank = rank_of(e->type, types, count);
        if (rank < 0)
            continue;
        const Score score{!exact_case(e, asked, length), e->full != full, e->full == full ? 0 : rank, e->path,
                          !same_bytes(e, raw)};
        if (!taken || score < taken_score) {
            taken = e;
            taken_score = score;
            *info = seen;
            if (!score.folded && !score.by_base && !score.other_bytes)
                break;
        }
    }
    if (met_stale) {
        // The list changes as stale entries go: collect them first.
        std::vector<FileEntry*> gone;
        for (auto it = (*entry)->files.rbegin(); it != (*entry)->files.rend(); ++it)
            if ((*it)->stale && (*it)->folder)
                gone.push_back(*it);
        for (FileEntry* e : gone)
            pathcache_discard(cache, e);
    }
    return taken;
}

void report_duplicate(t_pathcache_fast* cache, FileEntry* e)
{
    if (!(e->flags & kFileDuplicate) || (e->flags & kFileReported))
        return;
    char full[MAX_PATH_CHARS];
    if (path_topathname(e->path, e->name->name, full) != 0)
        full[0] = '\0';
    object_warn(nullptr, "you have multiple files in your search path with the name %s", e->name->name);
    object_warn(nullptr, "  using this file: %s", full);
    e->flags |= kFileReported;
    pathcache_fast_post_duplicates(cache, e->name->name);
}

}  // namespace

namespace kiv::files {

void pathcache_add_duplicate(t_pathcache_fast* cache, symbol* name, short path, bool drop)
{
    if (!cache || cache != path_getcache())
        return;
    std::vector<short>& paths = duplicates()[name];
    const auto at = std::find(paths.begin(), paths.end(), path);
    if (drop && at != paths.end())
        paths.erase(at);
    else if (!drop && at == paths.end())
        paths.push_back(path);
    if (paths.empty())
        duplicates().erase(name);
}

void pathcache_clear_duplicates()
{
    duplicates().clear();
}

short pathcache_fast_locate_entry(t_pathcache_fast* cache, char* name, short* path, t_fourcc* type,
                                  const t_fourcc* types, short count, FileEntry** entry)
{
    if (entry)
        *entry = nullptr;
    if (!cache || !name)
        return -1;
    PathListsLock hold;
    char raw[kCacheNameBytes];
    char asked[kCacheNameBytes];
    char full_key[kCacheNameBytes];
    char base_key[kCacheNameBytes];
    strncpy_zero(raw, name, kCacheNameBytes);
    pathcache_compose(name, asked);
    pathcache_lower(asked, full_key);
    std::strcpy(base_key, full_key);
    if (count > 0 && types)
        fileformat_stripsuffixnosub(base_key, types, count, 0);
    symbol* full = gensym(full_key);
    t_fileinfo info{};
    // A name without a suffix of the listed types is matched by base name; when that finds
    // nothing and the name carries a registered suffix of another type, by its full name.
    FileEntry* e = nullptr;
    if (count > 0 && types && std::strcmp(full_key, base_key) == 0) {
        e = from_base_table(cache, gensym(base_key), full, raw, asked, types, count, &info);
        symbol* suffix = nullptr;
        if (!e && fileformat_typelist_findtype(full_key, &suffix))
            e = from_file_table(cache, full, raw, asked, &info);
    } else {
        e = from_file_table(cache, full, raw, asked, &info);
    }
    if (!e)
        return -1;
    report_duplicate(cache, e);
    char found[MAX_FILENAME_CHARS];
    strncpy_zero(found, e->name->name, kCacheNameBytes);
    short where = e->path;
    if (info.flags & PATH_FILEINFO_ALIAS) {
        if (path_resolvefile(found, e->path, &where) != 0)
            return -1;
    }
    strncpy_zero(name, found, kCacheNameBytes);
    if (path)
        *path = where;
    if (type)
        *type = e->type;
    if (entry)
        *entry = e;
    return 0;
}

}  // namespace kiv::files

extern "C" {

short pathcache_fast_locatefile(t_pathcache_fast* cache, char* name, short* path, t_fourcc* type,
                                const t_fourcc* types, short count)
{
    return pathcache_fast_locate_entry(cache, name, path, type, types, count, nullptr);
}

void pathcache_fast_post_duplicates(t_pathcache_fast* cache, const char* name)
{
    if (!cache || !name || cache != path_getcache())
        return;
    PathListsLock hold;
    auto it = duplicates().find(gensym(name));
    if (it == duplicates().end())
        return;
    object_warn(nullptr, "here are the other files with this name:");
    for (short path : it->second) {
        char full[MAX_PATH_CHARS];
        if (path_topathname(path, name, full) != 0)
            full[0] = '\0';
        object_warn(nullptr, "  %s", full);
    }
}

}
