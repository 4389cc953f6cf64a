// Single files and folders the user adds to the search path, and which folders may have
// their files added on their own.
#include <atomic>
#include <cstring>
#include <string>

#include "filelookup/filedatabase_seam.h"
#include "filelookup/pathcache_internal.h"
#include "files/path_lock.h"
#include "files/pathlist_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/path.h"
#include "kiv/pathcache.h"
#include "kiv/pathlist.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"

namespace kiv::files {

namespace {

const FileDatabaseHooks kNoDatabase{};
// The pointer is never null: without an installed record it points at kNoDatabase, whose hooks are
// all unset. Callers therefore test the single hook they need and not the record.
std::atomic<const FileDatabaseHooks*> s_database{&kNoDatabase};

constexpr size_t kLabelBytes = 512;

// The absolute form of the name; empty when it has none.
std::string absolute_name(const char* name)
{
    char out[MAX_PATH_CHARS];
    // An empty result means different things to the callers: doaddfile has already filled the
    // cache and still returns 0, while doremovefile gives up with -1.
    if (!name || path_nameconform(name, out, PATH_STYLE_DEFAULT, PATH_TYPE_ABSOLUTE) != 0)
        return {};
    return out;
}

short doaddfile(const char* name, bool record)
{
    short folder = 0;
    char file[MAX_FILENAME_CHARS];
    if (!name || path_frompotentialpathname(name, &folder, file) != 0 || !folder) {
        // A name that resolves to no folder is treated as a removal, so adding a file that has
        // since vanished can clear what the database and the user's list still hold for it. A null
        // name is harmless here, since absolute_name turns it into an empty string.
        path_removefile(name);
        return -1;
    }
    // Folders already on the search path are refused too, so a file there gets -1 and no user
    // record.
    if (!path_canaddpath(folder))
        return -1;
    {
        // The lock covers only the cache change; the database hooks below run after it is
        // released.
        PathListsLock hold;
        if (pathcache_fast_addfile(path_getcache(), file, folder, 0) != 0)
            return -1;
    }
    const std::string full = absolute_name(name);
    if (full.empty())
        return 0;
    const FileDatabaseHooks& db = file_database_hooks();
    if (db.addfile)
        db.addfile(full.c_str(), 0);
    if (record && db.user_add)
        db.user_add(full.c_str());
    return 0;
}

short doremovefile(const char* name, bool record)
{
    const std::string full = absolute_name(name);
    if (full.empty())
        return -1;
    const FileDatabaseHooks& db = file_database_hooks();
    // Asked before anything is removed, because the answer decides below whether a file in a
    // search path folder may be taken out at all.
    const bool user = db.user_exists && db.user_exists(full.c_str());
    // The cache keys names lower-cased; the folder keeps its case, since folder names are
    // told apart by case here.
    short folder = 0;
    char file[MAX_FILENAME_CHARS];
    if (path_frompotentialpathname(full.c_str(), &folder, file) != 0)
        folder = 0;
    char lowered[kCacheNameBytes];
    pathcache_lower(folder ? file : "", lowered);
    short removed = -1;
    {
        PathListsLock hold;
        t_pathcache_fast* cache = path_getcache();
        // A file outside the search path leaves the cache whether or not the user added it. One
        // inside it, or one whose folder is unknown, goes on only when the user added it;
        // otherwise the database is left untouched. path_insearchpath takes the same lock again,
        // so the lock must allow nesting.
        if (folder && !path_insearchpath(folder))
            removed = cache ? pathcache_fast_removefileinfolder(cache, lowered, folder) : -1;
        else if (!user)
            return -1;
        else if (folder && cache)
            removed = pathcache_fast_removefileinfolder(cache, lowered, folder);
    }
    const short dropped = db.removefile ? db.removefile(full.c_str()) : -1;
    if (record && db.user_remove)
        db.user_remove(full.c_str());
    // One success is enough: removed -1 with dropped 0 gives 0, and only a failure of both gives
    // -1. The user_remove call has no say in the result.
    return removed != 0 && dropped != 0 ? -1 : 0;
}

// Whether the folder is the product folder or lies inside it (no product folder: no).
bool inside(short path, short product)
{
    return product && path_inpath(path, product);
}

}  // namespace

void set_file_database_hooks(const FileDatabaseHooks* hooks)
{
    // The record is not copied, so it must outlive its use here.
    s_database.store(hooks ? hooks : &kNoDatabase);
}

const FileDatabaseHooks& file_database_hooks()
{
    return *s_database.load();
}

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

// The common gate for adding single files and folders: 0 for a zero id, for a folder already on
// the search path, and for one inside the user, system or project folder.
short path_canaddpath(short path)
{
    if (!path || path_insearchpath(path))
        return 0;
    if (inside(path, path_userkivfolder()) || inside(path, path_systemkivfolder()) || path_inprojectfolder(path))
        return 0;
    return 1;
}

short path_addfile(const char* name)
{
    return doaddfile(name, true);
}

short path_removefile(const char* name)
{
    return doremovefile(name, true);
}

long path_addfiles(t_atomarray* names, long flag)
{
    long count = 0;
    atom* av = nullptr;
    if (!names || atomarray_getatoms(names, &count, &av) != 0 || !av)
        return 0;
    const FileDatabaseHooks& db = file_database_hooks();
    // The early return comes before this call, so a started transaction always reaches
    // transaction_end below. Names that fail are skipped and only lower the count.
    if (db.transaction_start)
        db.transaction_start(flag);
    long added = 0;
    for (long i = 0; i < count; ++i)
        if (av[i].a_type == atomtype_symbol && path_addfile(av[i].a_w.w_sym->name) == 0)
            ++added;
    if (db.transaction_end)
        db.transaction_end();
    return added;
}

long path_removefiles(t_atomarray* names, long)
{
    long count = 0;
    atom* av = nullptr;
    if (!names || atomarray_getatoms(names, &count, &av) != 0 || !av)
        return 0;
    for (long i = 0; i < count; ++i)
        if (av[i].a_type == atomtype_symbol)
            path_removefile(av[i].a_w.w_sym->name);
    // The result is 0 however many files were removed.
    return 0;
}

long path_addfolders(t_atomarray* names)
{
    long count = 0;
    atom* av = nullptr;
    if (!path_getcache() || !names || atomarray_getatoms(names, &count, &av) != 0 || !av)
        return 0;
    static symbol* const s_setsearchpath = gensym("setsearchpath");
    long added = 0;
    for (long i = 0; i < count; ++i) {
        if (av[i].a_type != atomtype_symbol)
            continue;
        symbol* name = av[i].a_w.w_sym;
        const short folder = path_folder_from_name(name->name);
        if (!folder || !path_canaddpath(folder))
            continue;
        atom args[2];
        atom_setsym(&args[0], name);
        long ac = 1;
        // The last part of the name becomes the label: "/a/b/Sounds" gives "Sounds". A name ending
        // in a slash, or without one, passes a single argument.
        if (const char* slash = std::strrchr(name->name, '/'); slash && slash[1]) {
            char label[kLabelBytes];
            std::strncpy(label, slash + 1, kLabelBytes - 1);
            // strncpy writes no terminator when the text fills the 511 bytes it may copy.
            label[kLabelBytes - 1] = 0;
            atom_setsym(&args[1], gensym(label));
            ac = 2;
        }
        path_setsearchpath(nullptr, s_setsearchpath, ac, args);
        ++added;
    }
    return added;
}

short path_file_inpreferences(const char* name)
{
    const FileDatabaseHooks& db = file_database_hooks();
    // The name is looked up as given, without absolute_name, whereas doaddfile records the
    // absolute form; callers should pass that form.
    return name && db.user_exists && db.user_exists(name) ? 1 : 0;
}

}
