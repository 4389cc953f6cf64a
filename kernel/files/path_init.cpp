// Start-up of the path layer: the table, the application and support folders, the support
// and package entries of the search list, the runtime application's folders, and the
// symbols through which other modules reach the lists.
#include <mutex>
#include <string>

#include "files/fileops_internal.h"
#include "files/path_roots.h"
#include "files/path_seam.h"
#include "files/path_table.h"
#include "files/path_init.h"
#include "files/pathlist_internal.h"
#include "kiv/core.h"
#include "kiv/eventcontext.h"
#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/locatefile.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces.h"

using namespace kiv::files;


namespace {

std::once_flag s_init_once;
short s_apppath = 0;
short s_supportpath = 0;
// The program's resource-file number, published under "__pref_resfile__".
short s_pref_resfile = -1;

short default_head()
{
    return g_path_pathlist_default ? g_path_pathlist_default->path : 0;
}

short app_folder()
{
    return s_apppath;
}

short support_folder()
{
    return s_supportpath;
}

short settings_folder()
{
    short path = 0;
    return preferences_path(nullptr, 1, &path) == 0 ? path : 0;
}

PathRoots make_roots()
{
    PathRoots roots;
    roots.default_path = default_head;
    roots.app_folder = app_folder;
    roots.support_folder = support_folder;
    roots.temp_folder = path_tempfolder;
    roots.desktop_folder = desktop_folder;
    roots.userkiv_folder = path_userkivfolder;
    roots.settings_folder = settings_folder;
    return roots;
}
const PathRoots s_roots = make_roots();

// An item of a folder of the table; an absolute name (as the file forms pass on once they
// have followed links) stands for itself.
bool resolve_in_folder(const char* name, short path, std::string& out)
{
    if (name[0] == '/') {
        out = name;
        return true;
    }
    return native_item(path, name, out);
}

void bind(const char* name, void* value)
{
    gensym(name)->binding = value;
}

short step()
{
    bind("##temppath##", reinterpret_cast<void*>(&path_tempfolder));
    gensym("##remotekivpathsync_instance##");
    gensym("<none>");
    path_getboot();
    s_supportpath = 0;
    if (path_allocate_internal(PATH_TABLE_FIRST_SIZE, 1) != 0)
        return -1;
    if (!g_kiv_appname[0])
        path_initappname();
    // The application folder: the folder of the running executable.
    s_apppath = path_getapppath();
    set_path_roots(&s_roots);
    // The binbuf and tool-file forms reach folder ids through the path table.
    set_path_seam_resolver(resolve_in_folder);
    if (s_apppath < 0 && !kivcore_event_getproject() && !eventcontext_insideclass(EVENTCONTEXT_KIND_STARTUP)) {
        path_freelist(&g_path_pathlist_default);
        path_build(&g_path_pathlist_default, s_apppath, 0);
    }
    s_supportpath = path_find_supportfolder(s_apppath);
    path_buildresources(s_supportpath);
    if (path_target_flags() & KIV_TARGET_RUNTIME_APP)
        path_getapppaths(s_apppath, s_supportpath);
    bind("__pathlist_search__", &g_path_pathlist_search);
    bind("__pathlist_startup__", &g_path_pathlist_startup);
    bind("__pathlist_help__", &g_path_pathlist_help);
    bind("__pathlist_default__", &g_path_pathlist_default);
    bind("__pref_resfile__", &s_pref_resfile);
    bind("__locatefile_extended_flags__", reinterpret_cast<void*>(&locatefile_extended_flags));
    bind("__path_getsearchpath_forcontext__", reinterpret_cast<void*>(&path_getsearchpath_forcontext));
    return 0;
}

}  // namespace

namespace kiv::files {

short path_find_supportfolder(short app)
{
    if (!app)
        return 0;
    short found = 0;
    if (path_getpath(app, "resources", &found) == 0 && found)
        return found;
    return app;
}

void path_buildresources(short support)
{
    if (!support)
        return;
    const char* const* names = kivcore_packages_getsearchpaths();
    // The support folder counts as with sub-folders, but they are not walked.
    pathlink_add(&g_path_pathlist_search, support, support, 0);
    if (!names)
        return;
    pathlist_skip_add("unibrowser");
    pathlist_skip_enable(true);
    for (; *names; ++names) {
        short sub = 0;
        if (path_getpath(support, *names, &sub) != 0 || !sub)
            continue;
        pathlink_add(&g_path_pathlist_search, sub, support, support);
        path_eachdo(sub, pathlink_add, &g_path_pathlist_search, support);
    }
    pathlist_skip_free();
}

void path_getapppaths(short app, short support)
{
    const bool standalone = kivcore_single_check() != 0;
    if (app && !path_isroot(app))
        path_build(&g_path_pathlist_search, app, standalone ? 0 : 1);
    if (standalone && support) {
        path_build(&g_path_pathlist_search, support, 1);
        path_build(&g_path_pathlist_support, support, 1);
    }
}

}  // namespace kiv::files

extern "C" t_kiv_err path_init(void)
{
    short result = 0;
    std::call_once(s_init_once, [&result] { result = step(); });
    return result;
}
