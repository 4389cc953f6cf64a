// From a file to its kind: the file's key, the child kinds tied to the names of the folders
// around it, and the kinds' types.
#include <cstring>
#include <filesystem>
#include <string>

#include "filetypes/fileformat_internal.h"
#include "filetypes/filekind_internal.h"
#include "files/path_seam.h"
#include "kiv/linklist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::files {

namespace {

// How many folder names, from the file's folder outwards, may tie a child kind.
constexpr int kFolderLevels = 4;

t_filekind* lookup_key(symbol* key)
{
    void* kind = nullptr;
    t_hashtab* map = kind_type_map();
    if (!map || hashtab_lookup(map, key, &kind) != 0)
        return nullptr;
    return static_cast<t_filekind*>(kind);
}

// The first child whose defined folder name is name, or null.
t_filekind* child_for_folder(t_filekind* kind, const std::string& name)
{
    // Symbols are unique per text, so the loop can compare pointers instead of strings.
    symbol* folder = gensym(name.c_str());
    const t_atom_long n = linklist_getsize(kind->children);
    for (t_atom_long i = 0; i < n; ++i) {
        auto* child = static_cast<t_filekind*>(linklist_getindex(kind->children, i));
        // New kinds start with an empty folder name, so without the test for an empty name they
        // would match an empty folder.
        if (child && child->definedfoldername == folder && folder->name[0])
            return child;
    }
    return nullptr;
}

// A child tied to one of the innermost folder names around the file, or null.
t_filekind* child_by_folder(t_filekind* kind, const char* name, short path)
{
    std::string resolved;
    if (!path_seam_resolve(name, path, resolved))
        return nullptr;
    std::error_code failed;
    // Normalising removes "." and ".." parts, so the names tested below are those of folders that
    // really enclose the file.
    const std::string file = std::filesystem::absolute(resolved, failed).lexically_normal().string();
    if (failed)
        return nullptr;
    std::string folder = file.substr(0, file.find_last_of('/'));
    // Goes from the inside out, so the nearest folder wins. For /a/b/c/d/e/f.txt the names tried
    // are e, d, c and b; a is beyond the four levels.
    for (int level = 0; level < kFolderLevels && !folder.empty(); ++level) {
        const size_t slash = folder.find_last_of('/');
        const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
        if (t_filekind* child = child_for_folder(kind, last))
            return child;
        if (slash == std::string::npos)
            break;
        folder.resize(slash);
    }
    return nullptr;
}

}  // namespace

}  // namespace kiv::files

using namespace kiv::files;

extern "C" {

// Returns 0 even when no type is found; the type is then the empty symbol and the suffix comes
// from the name. Either output may be null.
t_kiv_err filekind_gettypeandsuffix(const char* name, short path, symbol** type, symbol** suffix)
{
    t_fourcc code = 0;
    char text[FILEFORMAT_MAX_SUFFIX] = "";
    if (fileformat_filetype_foldertest(name, path, &code, nullptr, 0, 1, 1) && code) {
        fileformat_typetostring(code, text);
        // The type symbol has to be made before the next call, which reuses the same buffer for
        // the suffix.
        if (type)
            *type = gensym(text);
        fileformat_typesuffix(own_name(name), text, &code, 1);
    } else if (type) {
        *type = gensym("");
    }
    std::string own = text[0] ? std::string(text) : name_suffix(own_name(name));
    // Lower case makes "X.ABC" and "x.abc" share one key, so kinds need to be registered with
    // lower case suffixes to be found.
    lower_string(own.data());
    if (suffix)
        *suffix = gensym(own.c_str());
    return 0;
}

t_kiv_err filekind_getobj(const char* name, short path, t_filekind** kind)
{
    if (kind)
        *kind = nullptr;
    if (!name)
        return KIV_ERR_GENERIC;
    symbol* type = nullptr;
    symbol* suffix = nullptr;
    filekind_gettypeandsuffix(name, path, &type, &suffix);
    t_filekind* found = lookup_key(kind_key(suffix->name, type->name));
    if (!found)
        return KIV_ERR_GENERIC;
    // The key picks the general kind and the folders may narrow it to a direct child;
    // grandchildren are not searched. Without a matching child, or with a path of -1, the general
    // kind stands.
    if (linklist_getsize(found->children) > 0 && path != -1)
        if (t_filekind* child = child_by_folder(found, name, path))
            found = child;
    if (kind)
        *kind = found;
    return 0;
}

// Gives a usable name even on failure: "folder" for a folder, otherwise "file". The error code
// still tells that no kind was found.
KIV_EXPORT t_kiv_err filekind_getname(const char* name, short path, symbol** kindname)
{
    t_filekind* kind = nullptr;
    const t_kiv_err err = filekind_getobj(name, path, &kind);
    symbol* result = kind ? kind->name : gensym(name && is_folder(name, path) ? "folder" : "file");
    if (kindname)
        *kindname = result;
    return err;
}

// A suffix known to the registry decides the type, ahead of the type passed in. Otherwise the
// passed type is used with its first suffix, and the name's own suffix is dropped. The result
// tells failures apart: "file" when no type could be settled, the empty symbol when the type is
// known but no kind owns the key.
t_kiv_err filekind_getname_fromfilename(const char* name, t_fourcc type, symbol** kindname)
{
    if (!kindname)
        return KIV_ERR_GENERIC;
    *kindname = gensym("file");
    std::string suffix = name_suffix(name);
    const t_fileformat_row* row = suffix.empty() ? nullptr : registry_find_suffix(suffix.c_str());
    t_fourcc used = row ? row->type : 0;
    if (!used && type) {
        const symbol* first = fileformat_typetofirstsuffix(type, nullptr);
        if (!first->name[0])
            return KIV_ERR_GENERIC;
        suffix = first->name;
        used = type;
    }
    if (!used)
        return KIV_ERR_GENERIC;
    char text[5];
    fileformat_typetostring(used, text);
    *kindname = gensym("");
    const t_filekind* kind = lookup_key(kind_key(suffix.c_str(), text));
    if (!kind)
        return KIV_ERR_GENERIC;
    *kindname = kind->name;
    return 0;
}

// Gives one type per stored pair, so a type repeats if the kind has it with several suffixes. When
// owned is set to 1 the caller must free the array. A kind without pairs succeeds with a count of
// 0 and leaves *types untouched.
KIV_EXPORT t_kiv_err filekind_getfiletypes(symbol* kindname, long* count, t_fourcc** types, char* owned)
{
    if (count)
        *count = 0;
    if (owned)
        *owned = 0;
    const t_filekind* kind = find_kind(kindname);
    if (!kind)
        return KIV_ERR_GENERIC;
    const t_atom_long n = linklist_getsize(kind->pairs);
    if (n == 0 || !count || !types)
        return 0;
    *types = reinterpret_cast<t_fourcc*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(t_fourcc)));
    if (!*types)
        return KIV_ERR_OUT_OF_MEMORY;
    for (t_atom_long i = 0; i < n; ++i) {
        const auto* pair = static_cast<t_filekind_pair*>(linklist_getindex(kind->pairs, i));
        fileformat_symtofiletype(pair ? pair->type : nullptr, &(*types)[i]);
    }
    *count = static_cast<long>(n);
    if (owned)
        *owned = 1;
    return 0;
}

symbol* filekind_geticonfileforname(symbol* kindname)
{
    const t_filekind* kind = find_kind(kindname);
    return kind ? kind->iconfile : nullptr;
}

}  // extern "C"
