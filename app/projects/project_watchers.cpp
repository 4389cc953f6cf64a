// The watchers of a project's item files and of its folders, and the organiser's set-up.
#include "kiv/filewatcher.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"

namespace {

// Keeps watchers in step with a project's files and folders. An item holds its own watcher, while
// folderwatchers uses the indexes of this table, whose null entry 0 stands for the project folder
// itself. Starting can be repeated: it drops, replaces or creates watchers to match the folders
// found. Stopping keeps them for a later start; freeing clears them.
const char* const kWatchedFolders[] = {nullptr, "patchers", "media", "data", "code", "other"};

void free_folder_watcher(t_project* x, int i)
{
    if (x->folderwatchers[i])
        filewatcher_free(x->folderwatchers[i]);
    x->folderwatchers[i] = nullptr;
}

}  // namespace

void project_watch_dataspec_forfile(t_project* x, t_dataspec* item, short vol)
{
    if (!x || !item || x->freeing)
        return;
    if (!vol) {
        // The watcher is set aside during the lookup and put back before the call below, which
        // compares its folder with the one found. That call passes a non-zero folder, so it goes
        // only one level deep.
        t_filewatcher* keep = project_swap_watcher(x, item, nullptr);
        char name[MAX_PATH_CHARS];
        short found = 0;
        const bool located = project_locate_dataspec(x, item, name, &found, nullptr) == 0;
        project_swap_watcher(x, item, keep);
        if (located && found)
            project_watch_dataspec_forfile(x, item, found);
        return;
    }
    if (item->watcher) {
        if (filewatcher_getpath(item->watcher) == vol)
            return;
        // Swapped out before it is freed, so the item never points to a freed watcher.
        filewatcher_free(project_swap_watcher(x, item, nullptr));
    }
    if (item->missing || item->path == PROJECT_NO_FOLDER || vol >= 0)
        return;
    // The item holds the watcher before it starts.
    if (t_filewatcher* w = filewatcher_new(x, vol, item->name->name)) {
        project_swap_watcher(x, item, w);
        filewatcher_start(w);
    }
}

void project_filewatchers_start(t_project* x)
{
    if (!x || !x->autoorganize || x->freeing)
        return;
    const short folder = project_getprojectfolder_impl(x, 1);
    for (int i = 0; i < 6; ++i) {
        short vol = 0;
        const bool exists = folder && folder != PROJECT_NO_FOLDER &&
                            (i == 0 ? (vol = folder) != 0 : path_getpath(folder, kWatchedFolders[i], &vol) == 0);
        if (!exists) {
            free_folder_watcher(x, i);
            continue;
        }
        // A watcher left on a different folder is replaced.
        if (x->folderwatchers[i] && filewatcher_getpath(x->folderwatchers[i]) != vol)
            free_folder_watcher(x, i);
        if (!x->folderwatchers[i])
            x->folderwatchers[i] = filewatcher_new(x, vol, nullptr);
        if (x->folderwatchers[i] && !filewatcher_getstarted(x->folderwatchers[i]))
            filewatcher_start(x->folderwatchers[i]);
    }
}

void project_filewatchers_stop(t_project* x)
{
    if (!x)
        return;
    for (t_filewatcher* w : x->folderwatchers)
        if (w)
            filewatcher_stop(w);
}

void project_filewatchers_free(t_project* x)
{
    if (!x)
        return;
    for (int i = 0; i < 6; ++i)
        free_folder_watcher(x, i);
}

void project_organize_setup(t_project* x, long force)
{
    if (!x || !x->pathcache)
        return;
    if (x->autoorganize)
        project_organize(x, force);
    else
        project_filewatchers_free(x);
}
