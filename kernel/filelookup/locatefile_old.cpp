// The older lookup entry points: the default and search lists link by link, links not
// followed, no cache and no suffixes.
#include <cstring>

#include "filelookup/locate_collective_seam.h"
#include "filelookup/locatefile_internal.h"
#include "files/path_lock.h"
#include "kiv/fileinfo.h"
#include "kiv/locatefile.h"
#include "kiv/post.h"
#include "kiv/text.h"

using namespace kiv::files;

namespace {

// Looks a name up in the open collectives or along the default and then the search list, returning
// 0 for a hit and 1 for none. Entry points taking a const name work on a copy, because the
// searches expect a writable buffer. Typed lookups share search_lists, while locateanyfile walks
// the same lists through path_findfile.
constexpr t_fourcc kBinaryPatcher = 0x6B697662;  // 'kivb'
constexpr t_fourcc kText = 0x54455854;           // 'TEXT'

// With a count of 0 the loop never runs and the final test accepts any type, so types may then be
// null.
bool listed(t_fourcc type, const t_fourcc* types, short count)
{
    for (short i = 0; i < count; ++i)
        if (types[i] == type)
            return true;
    return count <= 0;
}

// The default list, then the search list; folders by their information (links skipped).
short search_lists(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short count,
                   t_fourcc creator)
{
    // pathlist_paths takes this lock again while it is held here, so the lock has to allow
    // nesting.
    PathListsLock hold;
    for (const t_pathlink* list : {g_path_pathlist_default, g_path_pathlist_search})
        for (short path : pathlist_paths(list)) {
            t_fourcc type = 0;
            // A positive path names a collective, which is asked directly; the creator is not
            // compared there.
            if (path > 0) {
                short low = 0;
                if (collective_filesearch(name, path, outpath, outtype, types, count, &low) == 0)
                    return 0;
                continue;
            }
            t_fileinfo info{};
            if (path_extendedfileinfo(name, path, &info, types, count, 1) != 0 || (info.flags & PATH_FILEINFO_ALIAS))
                continue;
            type = info.type;
            if (!listed(type, types, count) || (creator && creator != info.creator))
                continue;
            *outpath = path;
            *outtype = type;
            return 0;
        }
    return 1;
}

}  // namespace

extern "C" {

short locatefilelist(char* name, short* outpath, t_fourcc* outtype, const t_fourcc* types, short numtypes)
{
    if (!name || !outpath || !outtype)
        return 1;
    return search_lists(name, outpath, outtype, types, numtypes, 0);
}

short locatefile(const char* name, short* outpath, short* binary)
{
    if (!name || !outpath)
        return 1;
    char copy[MAX_FILENAME_CHARS];
    strncpy_zero(copy, name, sizeof copy);
    t_fourcc type = 0;
    short low = 0;
    // A low priority hit is returned at once here, unlike in locatefiletype.
    if (collective_filesearch(copy, 0, outpath, &type, nullptr, 0, &low) == 0) {
        if (binary)
            *binary = type == kBinaryPatcher;
        return 0;
    }
    if (locatefile_getcollectiveexclusive()) {
        error("%s: can't find in collective", name);
        return 1;
    }
    const t_fourcc types[] = {kBinaryPatcher, kText};
    if (search_lists(copy, outpath, &type, types, 2, 0) != 0)
        return 1;
    if (binary)
        *binary = type == kBinaryPatcher;
    return 0;
}

short locatefiletype(const char* name, short* outpath, t_fourcc type, t_fourcc creator)
{
    if (!name || !outpath)
        return 1;
    char copy[MAX_FILENAME_CHARS];
    strncpy_zero(copy, name, sizeof copy);
    // A zero type gives a count of 0, so the pointer to it is passed along but filters nothing.
    const short count = type ? 1 : 0;
    short low = 0;
    short low_path = 0;
    t_fourcc found = 0;
    if (collective_filesearch(copy, 0, &low_path, &found, &type, count, &low) == 0) {
        // A low priority hit is held back in low_path and used only if the lists yield nothing.
        if (!low) {
            *outpath = low_path;
            return 0;
        }
    } else {
        // A failed search may have set low; left set, it would return a path that was never found.
        low = 0;
    }
    if (!locatefile_getcollectiveexclusive() && search_lists(copy, outpath, &found, &type, count, creator) == 0)
        return 0;
    if (low) {
        *outpath = low_path;
        return 0;
    }
    return 1;
}

short locateanyfile(const char* name, char* outname, short* outpath)
{
    if (!name || !outname || !outpath)
        return 1;
    strncpy_zero(outname, name, MAX_FILENAME_CHARS);
    if (looks_like_pathname(name)) {
        t_fileinfo info{};
        if (path_resolvefile(outname, 0, outpath) == 0 && path_fileinfo(outname, *outpath, &info) == 0)
            return 0;
        // The last component is taken from name, because a successful path_resolvefile has already
        // rewritten outname.
        char last[MAX_FILENAME_CHARS];
        path_lastname(name, last);
        std::strcpy(outname, last);
    }
    // The 1 passed last to path_findfile makes it follow links, which search_lists skips.
    PathListsLock hold;
    t_fourcc type = 0;
    for (const t_pathlink* list : {g_path_pathlist_default, g_path_pathlist_search})
        for (short path : pathlist_paths(list))
            if (path_findfile(outname, path, outpath, &type, nullptr, 0, 0, 1) == 0)
                return 0;
    return 1;
}

}
