// The messages that set search-path slots and the help path, and the start-up of the
// built-in and saved entries of the search list.
#include <string>

#include "files/pathlist_internal.h"
#include "kiv/atom.h"
#include "kiv/core.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"

using namespace kiv::files;

namespace {

constexpr t_atom_long kBuiltinRecursive = PATHPREF_BUILTIN | PATHPREF_RECURSIVE;

symbol* startup_none_sym()
{
    static symbol* const s = gensym("<none>");
    return s;
}

// The absolute name of the item in the folder, existing or not; "" when it cannot be made.
std::string potential_name(short folder, const char* name)
{
    char out[MAX_PATH_CHARS];
    if (!folder || path_topotentialname(folder, name, out, 0) != 0)
        return {};
    return out;
}

// Adds the folder of the name with its sub-folders when it exists, and stores the built-in
// slot whatever its existence.
void builtin_entry(long slot, const std::string& name, const char* label)
{
    if (name.empty())
        return;
    path_addnamed(PATHLIST_KIND_SEARCH, name.c_str(), 1);
    path_setprefstring(PATHLIST_KIND_SEARCH, slot, gensym(name.c_str()), kBuiltinRecursive, gensym(label), 0);
}

// The "Library" folder of the product folder, created when missing.
std::string library_of(short folder)
{
    short lib = 0;
    if (!folder || preferences_subpath("Library", folder, 1, &lib) != 0)
        return {};
    return path_folder_name(lib);
}

}  // namespace

extern "C" {

void path_setsearchpath(void*, symbol* s, long ac, atom* av)
{
    long slot = -1;
    long i = 0;
    if (ac > 0 && av && (av[0].a_type == atomtype_long || av[0].a_type == atomtype_float)) {
        slot = long(atom_getlong(&av[0]));
        i = 1;
    }
    if (i >= ac || !av || av[i].a_type != atomtype_symbol)
        return;
    symbol* path = av[i].a_w.w_sym;
    symbol* label = (i + 1 < ac && av[i + 1].a_type == atomtype_symbol) ? av[i + 1].a_w.w_sym : startup_none_sym();
    const bool recursive = s && s == gensym("setsearchpath");
    if (path != startup_none_sym())
        if (short folder = path_folder_from_name(path->name))
            path_build(&g_path_pathlist_search, folder, recursive ? 1 : 0);
    path_setprefstring(PATHLIST_KIND_SEARCH, slot, path, recursive ? PATHPREF_RECURSIVE : 0, label,
                       pathprefs_reading() ? 0 : 1);
}

void path_sethelppath(void*, symbol*, long ac, atom* av)
{
    if (ac < 1 || !av || av[0].a_type != atomtype_symbol)
        return;
    symbol* path = av[0].a_w.w_sym;
    if (path != startup_none_sym())
        path_addnamed(PATHLIST_KIND_HELP, path->name, 1);
    path_setprefstring(PATHLIST_KIND_HELP, 0, path, 0, startup_none_sym(), 0);
    if (!pathprefs_reading() && path_target_editor())
        path_saveprefpaths();
}

void path_getprefpaths(void)
{
    if (path_target_editor_or_plugin()) {
        path_build(&g_path_pathlist_search, path_getapppath(), 0);
        pathprefs_setreading(true);
        textpreferences_read(kSearchPathsFile, 0, 0);
        if (path_target_flags() & KIV_TARGET_PLUGIN)
            pathlist_skip_add("docs");
        pathlist_skip_enable(true);
        builtin_entry(1, library_of(path_userkivfolder()), "User Library");
        builtin_entry(2, library_of(path_systemkivfolder()), "Global Library");
        pathlist_skip_free();
        builtin_entry(3, path_folder_name(path_examplesfolder()), "Examples");
        builtin_entry(4, potential_name(path_userkivfolder(), "Snapshots"), "Snapshots");
        path_addnamed(PATHLIST_KIND_HELP, "Q52:/help", 1);
        path_setprefstring(PATHLIST_KIND_HELP, 0, gensym("Q52:/help"), 0, startup_none_sym(), 0);
        pathprefs_setreading(false);
    } else {
        // A runtime finds files, externals among them, through the saved search path too.
        pathprefs_setreading(true);
        textpreferences_read(kSearchPathsFile, 0, 0);
        pathprefs_setreading(false);
    }
    kivcore_packages_path_build();
}

void path_initprefs(void)
{
    path_getprefpaths();
}

}  // extern "C"
