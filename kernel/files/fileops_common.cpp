/*
 * Turns a folder id and an item name into a native path, and holds the hook record shared by the
 * file operations. native_item starts from the folder that path_lookup finds, while
 * native_pathname accepts only names that carry their own path. replace_file resolves its target
 * with native_item and leaves the writing to replace_native.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/fileops_internal.h"
#include "files/path_object.h"
#include "files/path_table.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/path.h"

namespace kiv::files {

namespace {
FileOpsHooks g_default_hooks;
const FileOpsHooks* g_hooks = &g_default_hooks;
}  // namespace

bool native_item(short path, const char* name, std::string& out)
{
    t_pathobject obj;
    if (path_lookup(path, &obj) != 0)
        return false;
    if (!name || !*name) {
        out = obj.ref.path;
        return true;
    }
    char native[MAX_PATH_CHARS];
    if (!item_path(obj, name, native))
        return false;
    out = native;
    return true;
}

bool native_pathname(short path, const char* name, std::string& out)
{
    // With the default folder, "drums/kick.wav" goes on to be conformed, while "kick.wav" is
    // refused for lack of a separator.
    if ((path != 0 && path != path_getdefault()) || !name || !std::strpbrk(name, "/:\\"))
        return false;
    char native[MAX_PATH_CHARS];
    if (path_nameconform(name, native, PATH_STYLE_NATIVE, PATH_TYPE_PATH) != 0 || native[0] != '/')
        return false;
    out = native;
    return true;
}

std::vector<std::string> symbol_texts(t_atomarray* names)
{
    std::vector<std::string> out;
    long ac = 0;
    atom* av = nullptr;
    if (!names || atomarray_getatoms(names, &ac, &av) != 0)
        return out;
    for (long i = 0; i < ac; ++i)
        if (atom_gettype(&av[i]) == atomtype_symbol && atom_getsym(&av[i])->name)
            out.emplace_back(atom_getsym(&av[i])->name);
    return out;
}

void set_fileops_hooks(const FileOpsHooks* hooks)
{
    // Null restores the defaults, so g_hooks can always be dereferenced.
    g_hooks = hooks ? hooks : &g_default_hooks;
}

const FileOpsHooks& fileops_hooks()
{
    return *g_hooks;
}

// Writes the bytes into a new file beside the file name of the folder and renames it over
// that file: a failed write leaves the old file whole. 0, or the error.
short replace_file(const char* name, short path, const char* bytes, size_t size)
{
    std::string target;
    // The name is tested as well because native_item accepts an empty one and yields the folder
    // itself, which must not become the target.
    if (!native_item(path, name, target) || !name || !*name)
        return -1;
    return replace_native(target, bytes, size);
}

}  // namespace kiv::files
