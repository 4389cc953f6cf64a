// Absolute names of files known by a name and a list of accepted types and suffixes.
#include <cstring>
#include <memory>
#include <string>

#include "kiv/fileinfo.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/locatefile.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"

namespace {

struct RecordFree {
    void operator()(t_types_and_suffixes* r) const { types_and_suffixes_free(r); }
};
// The list is a kernel block, so it goes back through sysmem_freeptr and not delete.
struct ListFree {
    void operator()(t_filetypelist* l) const { sysmem_freeptr(l); }
};

void copy_name(char* out, const char* in)
{
    strncpy_zero(out, in, MAX_FILENAME_CHARS);
}

// Looks the name up without types; the accepting entry of the file found, when the list
// takes its name or type.
bool found_and_matches(const char* name, char* out, short* path, t_filetypelist_entry* entry,
                       const t_filetypelist* list)
{
    // The lookup writes the name it found back into its buffer, so it gets a copy; out, path and
    // entry are set only once the match is certain.
    char found[MAX_FILENAME_CHARS];
    copy_name(found, name);
    short at = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &at, &type, nullptr, 0) != 0)
        return false;
    t_atom_long index = -1;
    // A match that names no entry leaves index at -1 and is refused, since there would be no entry
    // to hand back.
    if (!filetypelist_file_matches(list, found, type, &index) || index < 0)
        return false;
    *entry = list->entries[index];
    copy_name(out, found);
    *path = at;
    return true;
}

}  // namespace

extern "C" {

// Tries the name with the list's types, then without types, then with each suffix added; the first
// accepted file wins and its found name replaces name. A failed search clears name, path and
// entry, while a failure before the search leaves name and path as they were.
short path_locatefile_filetypelist(char* name, short* path, t_filetypelist_entry* entry, const t_filetypelist* list)
{
    if (!name || !path || !entry)
        return -1;
    *entry = {};
    t_types_and_suffixes* raw = nullptr;
    if (!filetypelist_to_types_and_suffixes(list, &raw) || !raw)
        return -1;
    const std::unique_ptr<t_types_and_suffixes, RecordFree> split(raw);
    const std::string asked = name;
    char found[MAX_FILENAME_CHARS];
    copy_name(found, asked.c_str());
    short at = 0;
    t_fourcc type = 0;
    if (locatefile_extended(found, &at, &type, split->types, static_cast<short>(split->typecount)) == 0) {
        // An empty list accepts whatever was found, and entry then stays zeroed.
        const bool accepted = list->count <= 0 || fileformat_filetypelist_containsfiletype(found, entry, list);
        if (accepted) {
            copy_name(name, found);
            *path = at;
            return 0;
        }
    }
    if (split->suffixcount > 0) {
        // A lookup limited to the types can pass over a file that the list takes by suffix, so the
        // name is tried again without them.
        if (split->typecount > 0 && found_and_matches(asked.c_str(), name, path, entry, list))
            return 0;
        char folder[MAX_PATH_CHARS];
        char last[MAX_PATH_CHARS];
        path_splitnames(asked.c_str(), folder, last);
        // Only the last part counts, so a dot in a folder's name does not stop the suffixes. They
        // are joined as they stand, in list order: with .wav and .aif, "kick" is tried as
        // "kick.wav", then "kick.aif".
        if (!std::strchr(last, '.'))
            for (t_atom_long i = 0; i < split->suffixcount; ++i)
                if (found_and_matches((asked + split->suffixes[i]->name).c_str(), name, path, entry, list))
                    return 0;
    }
    name[0] = 0;
    *path = 0;
    *entry = {};
    return -1;
}

// Answers 0 with the absolute name in out; otherwise out is empty and the answer is -1, or 1 when
// the name gives no folder or cannot be conformed. out needs room for MAX_PATH_CHARS and must not
// share a buffer with name, because it is emptied before name is read.
short path_absolutepath_impl(char* out, const char* name, const t_filetypelist* list)
{
    if (!out)
        return -1;
    out[0] = 0;
    if (!name || !name[0])
        return -1;
    char found[MAX_FILENAME_CHARS];
    // A failed search empties the buffer it was given, and the later steps still need the name.
    copy_name(found, name);
    short folder = 0;
    t_filetypelist_entry entry{};
    if (path_locatefile_filetypelist(found, &folder, &entry, list) == 0) {
        if (path_topathname(folder, found, out) == 0)
            return 0;
        out[0] = 0;
        return -1;
    }
    // No file was accepted, so the name may be a folder's; the empty file name below asks for the
    // path of the folder itself.
    if (nameinpath(name, &folder) == 0) {
        if (path_topathname(folder, "", out) == 0)
            return 0;
        out[0] = 0;
        return -1;
    }
    char file[MAX_FILENAME_CHARS];
    if (path_frompotentialpathname(name, &folder, file) != 0 || !folder)
        return 1;
    char converted[MAX_PATH_CHARS];
    if (path_nameconform(name, converted, PATH_STYLE_DEFAULT, PATH_TYPE_ABSOLUTE) != 0)
        return 1;
    // Reset so that the test below sees the folder of the converted name, not the one left by the
    // first call.
    folder = 0;
    t_fileinfo info{};
    if (path_frompotentialpathname(converted, &folder, file) != 0 || !folder ||
        path_extendedfileinfo(file, folder, &info, nullptr, 0, 1) != 0 ||
        !filetypelist_file_matches(list, file, info.type, nullptr))
        return -1;
    strncpy_zero(out, converted, MAX_PATH_CHARS);
    return 0;
}

short path_absolutepath_filetypelist(char* out, const char* name, const t_filetypelist* list)
{
    return path_absolutepath_impl(out, name, list);
}

short path_absolutepath(symbol** out, symbol* name, const t_fourcc* types, short count)
{
    if (out)
        *out = nullptr;
    const std::unique_ptr<t_filetypelist, ListFree> list(filetypelist_from_types(types, count > 0 ? count : 0));
    char full[MAX_PATH_CHARS] = {};
    // A null list or name gives -1 without a search; out may be null when only the result is
    // wanted.
    const short result = list && name ? path_absolutepath_impl(full, name->name, list.get()) : -1;
    if (out && result == 0)
        *out = gensym(full);
    return result;
}

}
