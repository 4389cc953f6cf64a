// Consolidating a project (every item's file gathered into its category sub-folder) and
// deconsolidating it (items use the copies found elsewhere). The project's files pass through
// "_ConsolidateTemp" by renames; what no item needs ends in "_DeletedItems". A file is never
// deleted: a folder goes only once it holds nothing.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/filewatcher.h"
#include "kiv/folders.h"
#include "kiv/jaccess.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"
#include "projects/project_load.h"
#include "projects/project_organize.h"

namespace {

// Gathers a project's files into category folders, or lets go of the copies that exist elsewhere,
// by first emptying the project folder into a temporary one and then bringing items back one at a
// time. project_consolidate drives fixed passes over the items: close or save their documents,
// move the files out, place or look up each item's file, then clear the temporary folder.
// ConsolidateState carries the two folder ids through the item callbacks. An item's reopen flag
// links the passes: set when its document is closed, cleared when it is opened again. The path
// cache has to be rebuilt after every bulk move, before items are located.
constexpr const char* kTempName = "_ConsolidateTemp";
constexpr const char* kDeletedName = "_DeletedItems";

// Passed as the data pointer of the placing callbacks. The temporary folder lies inside root, so a
// file in temp also counts as being in root; code that tells them apart must test temp first.
struct ConsolidateState {
    short root;
    short temp;
};

// Takes the whole listing before returning, so callers can rename and delete entries while they
// loop over it. Folder 0 and a folder that can't be opened both give an empty list.
std::vector<std::pair<std::string, t_fourcc>> folder_entries(short vol)
{
    std::vector<std::pair<std::string, t_fourcc>> out;
    t_folderstate* state = vol ? path_openfolder_flags(vol, 0) : nullptr;
    if (!state)
        return out;
    t_fourcc type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(state, &type, name, 0))
        out.emplace_back(name, type);
    path_closefolder(state);
    return out;
}

// Searches depth first and returns the folder that holds name, not the file itself; a match
// directly in vol wins over deeper ones. 0 means not found.
short find_below(short vol, const char* name)
{
    if (path_exists(vol, name))
        return vol;
    for (const auto& [entry, type] : folder_entries(vol)) {
        short sub = 0;
        // Links are not followed, and a sub-folder id that resolves to vol or to a folder above it
        // is skipped, because descending into it would recurse without end.
        if (type == FILEFORMAT_FOLDER_TYPE && !project_entry_is_link(vol, entry.c_str()) &&
            path_getpath(vol, entry.c_str(), &sub) == 0 && sub && !path_inpath(vol, sub))
            if (const short found = find_below(sub, name))
                return found;
    }
    return 0;
}

void reopen_later(t_project* x, t_dataspec* item)
{
    if (!item->reopen)
        return;
    // The flag is cleared before opening, so a later pass over the items does not open the same
    // document twice.
    item->reopen = 0;
    project_open_dataspec_vis(x, item, 1);
}

// Readies one item before its file moves. A refused close stops the iteration, and
// project_consolidate then reopens what had already been closed.
long itfn_preconsolidate(t_project* x, t_dataspec* item, symbol*, void*)
{
    object* doc = item->document;
    if (doc && doc != item->patcher) {
        if (!project_close_document(x, item))
            return PROJECT_ITER_STOP;
        // Set only after the close succeeded, so the reopening passes touch just the documents
        // that this run closed.
        item->reopen = 1;
    } else if (doc && item->patcher && jpatcher_get_dirty(item->patcher)) {
        // Here the document is the item's patcher, which stays open; its unsaved changes are
        // written to the file while that is still at its old place.
        if (object* view = jpatcher_get_firstview(item->patcher))
            object_method(view, gensym("rawsave"));
    }
    return PROJECT_ITER_GOON;
}

long itfn_reopen(t_project* x, t_dataspec* item, symbol*, void*)
{
    reopen_later(x, item);
    return PROJECT_ITER_GOON;
}

// Empties the project's sub-folders into their mirrors in the temporary folder and moves the
// files of the root there.
void empty_into_temp(t_project* x, short root, short temp)
{
    for (const auto& [entry, type] : folder_entries(root)) {
        const char* n = entry.c_str();
        if (type != FILEFORMAT_FOLDER_TYPE) {
            if (!project_never_moved(n))
                path_movefile(root, n, temp, n);
            continue;
        }
        // A link stays: what it leads to may lie outside the project.
        short sub = 0, mirror = 0;
        // The conditions run in order: the temporary folder must not be moved into itself, links
        // and filtered folders stay, and the mirror is created only once the sub-folder has
        // resolved. For example, "media/a.wav" in the root ends up as "media/a.wav" in the
        // temporary folder.
        if (entry == kTempName || project_entry_is_link(root, n) || project_folder_filtered_impl(x, root, n, 1) ||
            path_getpath(root, n, &sub) != 0 || !sub || path_createfolder(temp, n, &mirror) != 0 || !mirror)
            continue;
        for (const auto& [inner, innertype] : folder_entries(sub)) {
            const char* m = inner.c_str();
            if (innertype == FILEFORMAT_FOLDER_TYPE) {
                short folder = 0, moved = 0;
                // A nested folder moves whole in one rename, so its contents are not listed or
                // filtered one by one.
                if (!project_entry_is_link(sub, m) && !project_folder_filtered_impl(x, sub, m, 1) &&
                    path_getpath(sub, m, &folder) == 0 && folder)
                    path_movefolder(folder, mirror, m, &moved);
            } else if (!project_never_moved(m)) {
                path_movefile(sub, m, mirror, m);
            }
        }
        // The source folder stays if something in it was held back or a move failed.
        if (path_folder_is_essentially_empty(sub))
            path_deletefolder(root, n);
        // The mirror was made before it was known whether anything would move, so an unused one is
        // removed again.
        if (path_folder_is_essentially_empty(mirror))
            path_deletefolder(temp, n);
    }
}

// Call this only once the file is in its final folder vol: the watcher is attached there, and a
// document closed earlier is opened again from its new place.
void settle(t_project* x, t_dataspec* item, short vol)
{
    item->path = 0;
    item->localchanged = 0;
    project_watch_dataspec_forfile(x, item, vol);
    reopen_later(x, item);
}

// Brings one item's file into its category folder. Each early return leaves the item's fields
// alone and lets the iteration go on, so one failure doesn't stop the rest.
long itfn_postconsolidate(t_project* x, t_dataspec* item, symbol* category, void* data)
{
    const auto* s = static_cast<ConsolidateState*>(data);
    if (item->path == PROJECT_NO_FOLDER)
        return PROJECT_ITER_GOON;
    char name[MAX_PATH_CHARS];
    short vol = 0;
    char local = 1;
    if (project_locate_dataspec(x, item, name, &vol, &local) != 0 || !vol)
        return PROJECT_ITER_GOON;
    // Tested before the root, since the temporary folder is itself inside the root.
    const bool intemp = path_inpath(vol, s->temp);
    if (!intemp && path_inpath(vol, s->root)) {
        // Under a folder the walk skips: it stays.
        reopen_later(x, item);
        return PROJECT_ITER_GOON;
    }
    const short target = project_getpathforcategory(x, category);
    if (!target)
        return PROJECT_ITER_GOON;
    // A file from the temporary folder is moved, as it belongs to the project; one from outside is
    // copied, so the original stays where other users of it expect it.
    const short done = intemp ? path_movefile(vol, name, target, name) : path_copyfile(vol, name, target, name);
    if (done != 0)
        return PROJECT_ITER_GOON;
    item->local = 1;
    settle(x, item, target);
    return PROJECT_ITER_GOON;
}

// The kernel's default folder list is the given folder while in scope, and the one it was
// after.
struct DefaultFolderScope {
    t_pathlink* saved = g_path_pathlist_default;
    explicit DefaultFolderScope(short folder)
    {
        // Detaching the saved list first makes path_setdefault build a separate one, which the
        // destructor can free without touching the saved list.
        g_path_pathlist_default = nullptr;
        path_setdefault(folder, 0);
    }
    ~DefaultFolderScope()
    {
        path_freelist(&g_path_pathlist_default);
        g_path_pathlist_default = saved;
    }
    // A copy would free the list and restore the saved one a second time.
    DefaultFolderScope(const DefaultFolderScope&) = delete;
    DefaultFolderScope& operator=(const DefaultFolderScope&) = delete;
};

// Where the item is found once the project no longer holds it, or the category folder its
// only copy goes back to; 0 when neither.
short deconsolidated_folder(t_project* x, t_dataspec* item, symbol* category, const ConsolidateState* s)
{
    char name[MAX_PATH_CHARS];
    // The lookup gets a writable copy, so the item's own name symbol can't be altered by it.
    std::snprintf(name, sizeof name, "%s", item->name->name);
    short vol = 0;
    t_fourcc type = 0;
    char local = 0;
    short result = 0;
    // A hit inside the temporary folder counts as not found, because that is the project's own
    // copy. If "kick.wav" also lies on the search path, that folder is returned and the temporary
    // copy is left for clear_temp; otherwise the temporary copy moves back to the category folder.
    if (project_locatefile_flags(x, name, &vol, &type, nullptr, 0, &local, 0) == 0 && vol &&
        !path_inpath(vol, s->temp)) {
        item->local = local ? 1 : 0;
        result = vol;
    } else if (const short found = find_below(s->temp, item->name->name)) {
        const short target = project_getpathforcategory(x, category);
        if (target && path_movefile(found, item->name->name, target, item->name->name) == 0)
            result = target;
    }
    return result;
}

long itfn_deconsolidate(t_project* x, t_dataspec* item, symbol* category, void* data)
{
    const auto* s = static_cast<ConsolidateState*>(data);
    if (item->path == PROJECT_NO_FOLDER)
        return PROJECT_ITER_GOON;
    short result = 0;
    {
        // The default folder is replaced just for the lookup. The scope ends before settle, so
        // documents reopened there see the normal default list again.
        const DefaultFolderScope scope(path_getapppath());
        result = deconsolidated_folder(x, item, category, s);
    }
    if (result)
        settle(x, item, result);
    return PROJECT_ITER_GOON;
}

// Finds the search path entry that stands for the project itself, or null if there is none. The
// list still owns the slot.
t_pathslot* own_slot(t_project* x)
{
    for (t_atom_long i = 0, n = x->searchpath ? linklist_getsize(x->searchpath) : 0; i < n; ++i) {
        auto* slot = static_cast<t_pathslot*>(linklist_getindex(x->searchpath, i));
        if (slot && slot->self)
            return slot;
    }
    return nullptr;
}

// Moves every entry of from into to; a name taken there gets a free one, so nothing there is
// replaced. A folder goes once it holds nothing. True when from is empty at the end.
bool deposit(short from, short to)
{
    // The loop runs over a listing taken beforehand, so entries moved away during it don't disturb
    // it.
    for (const auto& [entry, type] : folder_entries(from)) {
        const char* n = entry.c_str();
        short sub = 0, there = 0;
        if (type != FILEFORMAT_FOLDER_TYPE || project_entry_is_link(from, n)) {
            path_movefile(from, n, to, project_free_name(to, entry).c_str());
        } else if (path_getpath(from, n, &sub) == 0 && sub) {
            // A folder whose name is free moves whole. If a real folder of that name exists, the
            // two are merged by recursion; if a file or a link has the name, the folder moves
            // under a free name.
            if (!path_exists(to, n)) {
                path_movefolder(sub, to, n, &there);
            } else if (path_getpath(to, n, &there) == 0 && there && !project_entry_is_link(to, n)) {
                // The source folder is deleted only if the recursion emptied it, so files that
                // failed to move are kept.
                if (deposit(sub, there))
                    path_deletefolder(from, n);
            } else {
                path_movefolder(sub, to, project_free_name(to, entry).c_str(), &there);
            }
        }
    }
    return folder_entries(from).empty();
}

// What is left in the temporary folder goes to "_DeletedItems"; the folder goes once empty.
void clear_temp(short root, short temp)
{
    short deleted = 0;
    // The deleted-items folder is made only when something is left over. If it can't be made, the
    // files stay in the temporary folder and the message below reports it.
    if (!folder_entries(temp).empty() && path_createfolder(root, kDeletedName, &deleted) != 0)
        deleted = 0;
    if (deleted)
        deposit(temp, deleted);
    if (folder_entries(temp).empty())
        path_deletefolder(root, kTempName);
    else
        object_error(nullptr, "%s: some files could not be moved and were kept there", kTempName);
}

}  // namespace

long project_consolidate(t_project* x, long gather, long archive)
{
    // Archiving takes precedence over gather. project_archive calls back here for its clone with
    // archive 0, so this doesn't loop.
    if (archive)
        return project_archive(x);
    if (!project_has_realfolder(x, true))
        return 0;
    // What an earlier run kept there would be replaced by the files of this one.
    short leftover = 0;
    // Checked before any document is closed, so turning back here needs no undoing.
    const short projectfolder = project_getprojectfolder_impl(x, 1);
    if (path_exists(projectfolder, kTempName) && path_getpath(projectfolder, kTempName, &leftover) == 0 &&
        !folder_entries(leftover).empty()) {
        object_error(reinterpret_cast<object*>(x), "%s from an earlier run still holds files: move them first",
                     kTempName);
        return 0;
    }
    if (project_iterate_specs(x, &itfn_preconsolidate, nullptr) != 0) {
        project_iterate_specs(x, &itfn_reopen, nullptr);
        return -1;
    }
    project_iterate_specs(x, &project_itfn_disablewatchers, nullptr);
    // Organizing is switched off while files are in transit, and the remembered setting goes back
    // at the end.
    const char organized = x->autoorganize;
    if (organized) {
        x->autoorganize = 0;
        project_organize_setup(x, 0);
    }
    project_filewatchers_free(x);
    ConsolidateState state{project_getprojectfolder_impl(x, 1), 0};
    if (path_createfolder(state.root, kTempName, &state.temp) != 0 || !state.temp) {
        object_error(reinterpret_cast<object*>(x), "could not make %s in the project folder", kTempName);
        x->autoorganize = organized;
        project_iterate_specs(x, &itfn_reopen, nullptr);
        return 0;
    }
    empty_into_temp(x, state.root, state.temp);
    if (gather) {
        project_pathcache_rebuild(x);
        project_iterate_specs(x, &itfn_postconsolidate, &state);
    } else {
        t_pathslot* self = own_slot(x);
        // With the project's own entry disabled and the cache rebuilt, the lookup finds copies
        // outside the project. The entry is enabled again before the final rebuild.
        if (self)
            self->enabled = 0;
        project_pathcache_rebuild(x);
        project_iterate_specs(x, &itfn_deconsolidate, &state);
        if (self)
            self->enabled = 1;
    }
    // The cache describes files as they lay during the passes; clearing the temporary folder
    // changes that, so it is dropped first and rebuilt afterwards.
    project_pathcache_free(x);
    clear_temp(state.root, state.temp);
    project_pathcache_rebuild(x);
    project_iterate_specs(x, &project_itfn_updatepathids, nullptr);
    // Catches items that the placing pass skipped or failed on; those it settled have their flag
    // cleared already.
    project_iterate_specs(x, &itfn_reopen, nullptr);
    x->autoorganize = organized;
    project_organize_setup(x, 0);
    qelem_set(x->update);
    return 0;
}
