// Searching folders one by one, with suffixes added to names given without one.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "filelookup/locate_collective_seam.h"
#include "filelookup/locatefile_internal.h"
#include "filelookup/pathcache_internal.h"
#include "files/folder_iter.h"
#include "files/path_lock.h"
#include "files/pathlist_internal.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"
#include "kiv/locatefile.h"
#include "kiv/symbol.h"
#include "kiv/text.h"

using namespace kiv::files;

namespace {

// Finds a file by trying the plain name in each folder and, only when that fails throughout, the
// name with suffixes of the wanted types. Folder lookups end in path_findfile, while positive
// paths and collective searches go to collective_filesearch. The name buffer is both input and
// output: a hit may replace it with the name actually found, so it must hold MAX_FILENAME_CHARS
// bytes.
constexpr size_t kSuffixChars = 60;

bool type_listed(t_fourcc type, const t_fourcc* types, short count)
{
    if (count <= 0 || !types)
        return true;
    for (short i = 0; i < count; ++i)
        if (types[i] == type)
            return true;
    return false;
}

void copy_found_name(char* dst, const char* src)
{
    strncpy_zero(dst, src, MAX_FILENAME_CHARS);
}

// Whether the name already carries a suffix of a wanted type (or a double ".xml" one):
// then no other suffix is tried.
bool keeps_own_suffix(const char* name, const t_fourcc* types, short count)
{
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    // The length counts the dot, and a longer tail is not matched against the types. "kick.wav"
    // keeps its suffix if ".wav" could map to a listed type; "kick.v2" would normally go on to be
    // tried with more suffixes.
    if (std::strlen(dot) <= kSuffixChars)
        for (short i = 0; i < count; ++i)
            if (fileformat_suffixcouldmap(name, types[i]))
                return true;
    char suffix[FILEFORMAT_MAX_SUFFIX];
    return fileformat_isxml_doublesuffix(name, suffix) != 0;
}

// The name of the folder's item that reads as the name in composed form, as stored on disk
// (a name stored decomposed is asked for composed); false when none differs from the name.
bool name_on_disk(short path, const char* name, char* on_disk)
{
    // A pure ASCII name reads the same composed and decomposed, so the walk through the folder is
    // spared.
    if (std::all_of(name, name + std::strlen(name), [](char c) { return (c & 0x80) == 0; }))
        return false;
    char composed[kCacheNameBytes];
    pathcache_compose(name, composed);
    t_folderstate* state = path_openfolder(path);
    if (!state)
        return false;
    bool found = false;
    t_fileref ref{};
    char item[MAX_FILENAME_CHARS];
    // An item whose stored name equals the given one is passed over, since the caller has already
    // tried that spelling. on_disk is overwritten by each item and means something only when true
    // is returned.
    while (!found && path_foldernextfileref_ondisk(state, &ref, on_disk)) {
        item[0] = '\0';
        fileref_getname(&ref, item);
        found = std::strcmp(item, composed) == 0 && std::strcmp(on_disk, name) != 0;
    }
    path_closefolder(state);
    return found;
}

// The file in one folder, by the name as given or as stored on disk; the name found into name.
bool file_in_folder(char* name, short path, short* outpath, t_fourcc* outtype, const t_fourcc* types, short count)
{
    if (path_findfile(name, path, outpath, outtype, types, 0, count, 1) == 0)
        return true;
    char on_disk[MAX_FILENAME_CHARS];
    // The order matters: on_disk is filled in only once name_on_disk has succeeded.
    if (!name_on_disk(path, name, on_disk) || path_findfile(on_disk, path, outpath, outtype, types, 0, count, 1) != 0)
        return false;
    copy_found_name(name, on_disk);
    return true;
}

// One candidate in one place, without a type filter.
bool candidate_in(short path, bool collective, char* candidate, short* outpath, t_fourcc* outtype,
                  short* lowpriority)
{
    if (collective || path > 0)
        return collective_filesearch(candidate, collective ? 0 : path, outpath, outtype, nullptr, 0, lowpriority) == 0;
    return file_in_folder(candidate, path, outpath, outtype, nullptr, 0);
}

}  // namespace

namespace kiv::files {

std::vector<short> pathlist_paths(const t_pathlink* list)
{
    // The copy lets callers walk the paths after the lock is released, even if the list changes
    // meanwhile. A null list gives an empty vector.
    PathListsLock hold;
    std::vector<short> out;
    for (; list; list = list->next)
        out.push_back(list->path);
    return out;
}

// A separator counts anywhere in the name: "drums/kick" and "a:b" qualify, "kick.wav" does not.
// The name must not be null.
bool looks_like_pathname(const char* name)
{
    return name[0] == ':' || std::strncmp(name, "./", 2) == 0 || std::strncmp(name, ".\\", 2) == 0 ||
           std::strpbrk(name, "/:\\") != nullptr;
}

// outpath and outtype must not be null, as a hit writes both; without a hit they and the name stay
// as they were.
short search_with_suffixes(const std::vector<short>& paths, bool collectives, char* name, short* outpath,
                           t_fourcc* outtype, const t_fourcc* types, short count, short* lowpriority)
{
    if (count <= 0 || !types || keeps_own_suffix(name, types, count))
        return -1;
    // A single path of 0 stands for all open collectives, so paths is ignored when collectives is
    // set.
    const std::vector<short> everywhere{0};
    const std::vector<short>& places = collectives ? everywhere : paths;
    // Types come first, then their suffixes, then the places: a file with the first type's suffix
    // in the last folder wins over one with the second type's suffix in the first folder.
    for (short i = 0; i < count; ++i) {
        symbol* suffixes[64];
        // n goes in as the room in the array and comes back as the count; the loop also stops at
        // 64 in case the count is larger.
        long n = 64;
        fileformat_typetosuffix(types[i], suffixes, &n);
        for (long k = 0; k < n && k < 64; ++k) {
            if (!suffixes[k] || !fileformat_subok(suffixes[k]))
                continue;
            char candidate[MAX_FILENAME_CHARS];
            // Equality is refused too, because the joined name needs one more byte for its
            // terminating zero.
            if (std::strlen(name) + std::strlen(suffixes[k]->name) >= sizeof candidate)
                continue;
            std::strcpy(candidate, name);
            std::strcat(candidate, suffixes[k]->name);
            for (short path : places) {
                short found = 0;
                t_fourcc type = 0;
                if (candidate_in(path, collectives, candidate, &found, &type, lowpriority)) {
                    copy_found_name(name, candidate);
                    *outpath = found;
                    *outtype = type;
                    return 0;
                }
            }
        }
    }
    return -1;
}

short search_paths(const std::vector<short>& paths, char* name, short* outpath, t_fourcc* outtype,
                   const t_fourcc* types, short count)
{
    // The plain name is tried in all folders before any suffix, so "kick" in the last folder wins
    // over "kick.wav" in the first.
    for (short path : paths)
        if (file_in_folder(name, path, outpath, outtype, types, count))
            return 0;
    return search_with_suffixes(paths, false, name, outpath, outtype, types, count, nullptr);
}

}  // namespace kiv::files

extern "C" {

short path_findfile(char* name, short path, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                    t_fourcc creator, short numtypes, short resolve)
{
    if (!name || !*name)
        return -1;
    if (path > 0) {
        short lowpriority = 0;
        return collective_filesearch(name, path, outpath, outtype, types, numtypes, &lowpriority) == 0 ? 0 : -1;
    }
    t_fileinfo info{};
    if (path_extendedfileinfo(name, path, &info, types, numtypes, 1) != 0)
        return -1;
    // Path 0 means the default folder, and the caller is given that folder's real id.
    short where = path ? path : path_getdefault();
    if (info.flags & PATH_FILEINFO_ALIAS) {
        if (!resolve)
            return -1;
        // The link is resolved in a copy, so the caller's name survives if the target cannot be
        // found.
        char target[MAX_FILENAME_CHARS];
        copy_found_name(target, name);
        // where becomes the target's folder and info is read again, so the creator and type checks
        // below judge the target and not the link.
        if (path_resolvefile(target, path, &where) != 0 || path_extendedfileinfo(target, where, &info, types, numtypes, 1) != 0)
            return -1;
        copy_found_name(name, target);
    }
    if (creator && creator != info.creator)
        return -1;
    if (!type_listed(info.type, types, numtypes))
        return -1;
    // Both outputs are optional and are written only after all the filters have passed.
    if (outtype)
        *outtype = info.type;
    if (outpath)
        *outpath = where;
    return 0;
}

short path_resolvefile(char* name, short path, short* outpath)
{
    if (!name || !outpath)
        return -1;
    t_fileref ref{};
    if (fileref_frompath(&ref, path, name) != 0)
        return -1;
    char real[PATH_MAX];
    struct stat st;
    // realpath follows links along the whole path and fails if the item does not exist.
    if (!::realpath(ref.ref.path, real) || ::stat(real, &st) != 0)
        return -1;
    // A plain folder is answered by its own id and an empty name; a package is treated like a file
    // and split below.
    if (S_ISDIR(st.st_mode) && !fileref_ispackage(&ref)) {
        const short folder = path_folder_from_name(real);
        if (!folder)
            return -1;
        *outpath = folder;
        name[0] = '\0';
        return 0;
    }
    char* slash = std::strrchr(real, '/');
    if (!slash)
        return -1;
    // "/a/b.txt" splits into folder "/a" and name "b.txt". For "/b.txt" the part before the slash
    // is empty, so the root is named explicitly.
    const std::string folder_name = slash == real ? "/" : std::string(real, slash);
    const short folder = path_folder_from_name(folder_name.c_str());
    if (!folder)
        return -1;
    *outpath = folder;
    copy_found_name(name, slash + 1);
    return 0;
}

short path_locatefile_defaultsearchpath(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types,
                                        short numtypes)
{
    if (!name)
        return -1;
    // Only the default list is searched, but with the suffix attempts that search_paths adds.
    return search_paths(pathlist_paths(g_path_pathlist_default), name, outpath, outtype, types, numtypes) == 0 ? 0
                                                                                                              : -1;
}

}
