// Adding and removing folders by name or id, the default list, and the search path of the
// calling thread's event context.
#include <cstring>

#include "files/path_object.h"
#include "files/path_table.h"
#include "files/path_lock.h"
#include "files/pathlist_internal.h"
#include "kiv/attr.h"
#include "kiv/collective.h"
#include "kiv/eventcontext.h"
#include "kiv/fileref.h"
#include "kiv/object.h"
#include "kiv/pathlist.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "objects/app_interfaces.h"

using namespace kiv::files;

namespace {

// The kind of event context begun while a patcher that came from a collective builds.
constexpr t_atom_long kCollectiveBuildContext = 10;

// The default list has no kind here; any other value gives null, which path_addnamed takes as
// nothing to do.
t_pathlink** list_of_kind(long kind)
{
    switch (kind) {
    case PATHLIST_KIND_STARTUP:
        return &g_path_pathlist_startup;
    case PATHLIST_KIND_SEARCH:
        return &g_path_pathlist_search;
    case PATHLIST_KIND_HELP:
        return &g_path_pathlist_help;
    default:
        return nullptr;
    }
}

}  // namespace

namespace kiv::files {

short path_folder_from_name(const char* name)
{
    t_pathobject obj;
    if (!name || !*name || pathobject_fromstring(&obj, name) != 0)
        return 0;
    return pathobject_genpath_dir(&obj);
}

std::string path_folder_name(short path)
{
    char out[MAX_PATH_CHARS];
    if (!path || path_topathname(path, "", out) != 0)
        return {};
    return out;
}

}  // namespace kiv::files

extern "C" {

void path_addnamed(long kind, const char* pathname, short recursive)
{
    t_pathlink** list = list_of_kind(kind);
    if (!list)
        return;
    if (short path = path_folder_from_name(pathname))
        path_build(list, path, recursive);
}

// The kind is ignored: removal by name acts on the search list alone.
void path_removenamed(long, const char* pathname)
{
    if (short path = path_folder_from_name(pathname))
        path_removepath(path);
}

void path_removepath(short path)
{
    // Matches on root, so the folder goes together with what its own walk added, while the id of a
    // mere sub-folder matches nothing.
    path_removefromlist(&g_path_pathlist_search, path);
}

void path_addpath(short path, short recursive, short slot)
{
    path_build(&g_path_pathlist_search, path, recursive);
    if (!slot)
        return;
    // A nonzero slot also stores the folder as a preference, by its absolute name; without a name
    // nothing is stored. The final 1 asks for a save, which path_setprefstring puts off while the
    // saved path is being read.
    const std::string name = path_folder_name(path);
    if (!name.empty())
        path_setprefstring(PATHLIST_KIND_SEARCH, slot, gensym(name.c_str()), recursive ? PATHPREF_RECURSIVE : 0,
                           gensym("<none>"), 1);
}

void path_setdefault(short path, short recursive)
{
    // Held from the comparison to the end of the rebuild, so no other holder sees the list half
    // built. path_freelist and pathlink_append take it again, so it must allow nested use by one
    // thread.
    PathListsLock hold;
    if (path >= 0)
        return;
    // A list that is already this one folder alone stays as it is whatever the context says,
    // so the context walk is spared (boxes set and restore their patcher's folder each).
    const t_pathlink* head = g_path_pathlist_default;
    // These are the values path_build gives a lone folder: root equal to path, parent and
    // recursive 0. A recursive request does not stop here, as the sub-folders on disk may have
    // changed.
    if (!recursive && head && !head->next && head->path == path && head->root == path && !head->mark &&
        !head->parent && !head->recursive)
        return;
    if (kivcore_event_getproject() || eventcontext_insideclass(EVENTCONTEXT_KIND_STARTUP))
        return;
    path_freelist(&g_path_pathlist_default);
    path_build(&g_path_pathlist_default, path, recursive);
}

long path_getsearchpath_forcontext(long* count, short** paths)
{
    if (count)
        *count = 0;
    if (paths)
        *paths = nullptr;
    if (!count || !paths)
        return 0;
    // Goes from the current event context outwards. A collective build context settles the answer
    // at once, with one folder or none; at any other kind a current project supplies the list, and
    // without one the search moves on.
    for (t_eventcontext* ec = eventcontext_get(); ec; ec = ec->previous) {
        if (ec->kind == kCollectiveBuildContext) {
            if (!ec->data || object_isnogood(ec->data))
                return 0;
            const short volume = static_cast<short>(object_attr_getlong(ec->data, gensym("vol")));
            auto temp = pathlist_hooks().collective_tempfolder;
            const short folder =
                volume <= 0 ? 0 : temp ? temp(volume) : xpcoll_gettemppath_forinstance(xpcoll_fromvolid(volume));
            if (!folder)
                return 0;
            // The array passes to the caller through paths; on the earlier returns count stays 0
            // and paths null.
            auto* one = reinterpret_cast<short*>(sysmem_newptr(sizeof(short)));
            if (!one)
                return 0;
            one[0] = folder;
            *paths = one;
            *count = 1;
            return 1;
        }
        if (object* project = kivcore_event_getproject()) {
            object_method(project, gensym("getsearchpath"), count, paths);
            return *count;
        }
    }
    return 0;
}

void path_setpermanent(short, short) {}

void path_setactionpath(void*, symbol*, long, atom*) {}

}  // extern "C"
