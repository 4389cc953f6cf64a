// The path cache's tables and entries. Every table has the cache's slot count; a key's slot
// is its value (a symbol's address, a path id) modulo that count, so the iteration order is
// slot order, then entry order within a slot.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kiv/fileref.h"
#include "kiv/filewatcher.h"
#include "kiv/pathcache.h"
#include "kiv/symbol.h"

namespace kiv::files {

// Names take part in keys up to this many bytes (and the terminating zero).
inline constexpr size_t kCacheNameBytes = 512;

template <class K, class V>
class SlotTable {
public:
    explicit SlotTable(long slots) : slots_(static_cast<size_t>(slots)) {}

    V* find(K key)
    {
        for (auto& [k, v] : slot(key))
            if (k == key)
                return &v;
        return nullptr;
    }
    void insert(K key, V value)
    {
        slot(key).emplace_back(key, std::move(value));
        ++count_;
    }
    // Takes the entry out and hands it back (a default value when absent).
    V take(K key)
    {
        auto& s = slot(key);
        for (auto it = s.begin(); it != s.end(); ++it)
            if (it->first == key) {
                V v = std::move(it->second);
                s.erase(it);
                --count_;
                return v;
            }
        return V{};
    }
    template <class F>
    void each(F&& fn)
    {
        for (auto& s : slots_)
            for (auto& [k, v] : s)
                fn(k, v);
    }
    size_t size() const { return count_; }
    size_t slots() const { return slots_.size(); }

private:
    std::vector<std::pair<K, V>>& slot(K key)
    {
        uintptr_t bits;
        if constexpr (std::is_pointer_v<K>)
            bits = reinterpret_cast<uintptr_t>(key);
        else
            bits = static_cast<uint16_t>(key);
        return slots_[bits % slots_.size()];
    }
    std::vector<std::vector<std::pair<K, V>>> slots_;
    size_t count_ = 0;
};

struct FolderEntry;

enum : long { kFileDuplicate = 1, kFileReported = 2, kFileSingle = 4 };

struct FileEntry {
    t_fourcc type = 0;
    symbol* name = nullptr;      // as on disk
    symbol* composed = nullptr;  // in composed form, cut to the key size: asked names compare with it
    symbol* full = nullptr;      // lower-cased composed name
    symbol* base = nullptr;      // lower-cased composed name without its type's suffix
    short path = 0;
    short stale = 0;
    long flags = 0;
    uint64_t modified = 0;
    uint64_t size = 0;
    FolderEntry* folder = nullptr;
};

struct FolderEntry {
    std::vector<std::unique_ptr<FileEntry>> files;  // in folder order
    std::string native;                             // the folder's system path as entered
    uint64_t newest = 0;
    short path = 0;
    t_filewatcher* watcher = nullptr;
    t_pathcache_fast* cache = nullptr;
    ~FolderEntry() { filewatcher_free(watcher); }
};

// The files of one key, in search-list order (folders off the list and single files last, in
// the order entered); not owned.
struct KeyEntry {
    std::vector<FileEntry*> files;
};

}  // namespace kiv::files

struct _pathcache_fast {
    explicit _pathcache_fast(long n) : slots(n), folders(n), bases(n), files(n) {}
    long slots;
    kiv::files::SlotTable<short, std::unique_ptr<kiv::files::FolderEntry>> folders;
    kiv::files::SlotTable<symbol*, std::unique_ptr<kiv::files::KeyEntry>> bases;
    // Under a full key, its files; the first answers the name unless another is named exactly
    // as asked.
    kiv::files::SlotTable<symbol*, std::unique_ptr<kiv::files::KeyEntry>> files;
    std::vector<std::unique_ptr<kiv::files::FileEntry>> singles;  // files entered on their own
    t_pathcache_folderchanged_fn changed = nullptr;
    void* changed_data = nullptr;
};

namespace kiv::files {

// Enters one item of a folder (folder may be null: a single file) under its name as on disk
// (null: the name given). The new entry, owned by the caller, or null when the name is
// filtered out.
std::unique_ptr<FileEntry> pathcache_enter(t_pathcache_fast* cache, FolderEntry* folder, const char* name,
                                           const char* on_disk, short path, t_fourcc type, const t_fileref* ref);
// Takes the entry out of its name's list in the file table; the next file of that name, if
// any, answers for it from now on.
void pathcache_take_key(t_pathcache_fast* cache, FileEntry* e);
// Takes the entry out of the file table and its base list.
void pathcache_unlink(t_pathcache_fast* cache, FileEntry* e);
// Takes the entry out of every table and list and frees it.
void pathcache_discard(t_pathcache_fast* cache, FileEntry* e);
// The lower-cased copy of the name (ASCII letters only), cut to the key size.
void pathcache_lower(const char* name, char* out);
// The name in composed form, cut to the key size.
void pathcache_compose(const char* name, char* out);
// Keeps the missing folder in the cache without files, watching the nearest folder above it
// that exists; its next report, with the folder back, reads it again. 0 or -1.
short pathcache_fast_awaitfolder(t_pathcache_fast* cache, short path);
// The lookup with the entry found.
short pathcache_fast_locate_entry(t_pathcache_fast* cache, char* name, short* path, t_fourcc* type,
                                  const t_fourcc* types, short count, FileEntry** entry);
// Notes a further file of that name in the folder (main cache only); with drop set, forgets
// it instead (the file answers for the name again).
void pathcache_add_duplicate(t_pathcache_fast* cache, symbol* name, short path, bool drop = false);
// Forgets every further file noted: the main cache they were noted for is freed (under the
// lists' lock).
void pathcache_clear_duplicates();

}  // namespace kiv::files
