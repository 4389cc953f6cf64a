// Organising a project folder: every project file moves into its category's sub-folder; a
// different file of the same name in the root goes to a dated folder under "duplicates".
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/fileformat.h"
#include "kiv/fileops.h"
#include "kiv/fileref.h"
#include "kiv/fileinfo.h"
#include "kiv/filekind.h"
#include "kiv/filewatcher.h"
#include "kiv/folders.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/systime.h"
#include "projects/project_class_internal.h"
#include "projects/project_items.h"
#include "projects/project_organize.h"

namespace {

// One postponed action of a folder scan. The scan only collects plans and runs them after the last
// entry, so moving files cannot disturb the walk. The folder field is where the entry lies now,
// not where it goes; the destination follows from category.
struct OrganizePlan {
    std::string name;
    short folder;
    symbol* category;  // null: a folder to delete when empty
};

// Anything the walk yields counts as content. Folder 0 and a folder that cannot be opened both
// answer false, so an unreadable folder is never taken for one that may be deleted.
bool folder_is_empty(short vol)
{
    t_folderstate* state = vol ? path_openfolder_flags(vol, 0) : nullptr;
    if (!state)
        return false;
    t_fourcc type = 0;
    char name[MAX_FILENAME_CHARS];
    const bool empty = !path_foldernextfile(state, &type, name, 0);
    path_closefolder(state);
    return empty;
}

// Only the argument is lowered, so a folder "Media" matches a category called "media". The
// category list is borrowed here and not freed.
bool is_category_name(const char* name)
{
    std::string lower = name;
    for (char& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    long count = 0;
    symbol* const* cats = project_categories(&count);
    for (long i = 0; i < count; ++i)
        if (lower == cats[i]->name)
            return true;
    return false;
}

// Compares in 64 KB blocks: two files of 70000 bytes take one round of 65536 and one of 4464,
// which sets eof on both streams. A difference in length shows up as differing gcount values.
bool same_bytes(short a, short b, const char* name)
{
    char pa[MAX_PATH_CHARS], pb[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(a, name, pa) != 0 || path_toabsolutesystempath(b, name, pb) != 0)
        return false;
    std::ifstream fa(pa, std::ios::binary), fb(pb, std::ios::binary);
    std::vector<char> ba(65536), bb(65536);
    while (fa && fb) {
        fa.read(ba.data(), std::streamsize(ba.size()));
        fb.read(bb.data(), std::streamsize(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), size_t(fa.gcount())) != 0)
            return false;
    }
    // A file that failed to open or broke off with a read error has no eof set, so it counts as
    // different and its counterpart is not treated as a duplicate.
    return fa.eof() && fb.eof();
}

// Dates count whole seconds, and files unpacked or checked out together share them: the
// contents decide.
bool same_file(short a, short b, const char* name)
{
    t_ptr_uint da = 0, db = 0, sa = 0, sb = 0;
    return path_getfilemoddate(name, a, &da) == 0 && path_getfilemoddate(name, b, &db) == 0 && da == db &&
           path_getfilesize(name, a, &sa) == 0 && path_getfilesize(name, b, &sb) == 0 && sa == sb &&
           same_bytes(a, b, name);
}

// The folder's own filter answer: its parent and name as the walk sees them.
bool deep_filtered(t_project* x, short folder)
{
    char name[MAX_FILENAME_CHARS] = "";
    short parent = 0;
    if (path_getname(folder, name, &parent) != 0 || !parent)
        return false;
    return project_folder_filtered_impl(x, parent, name, 1) != 0;
}

short sub_folder(short parent, const char* name)
{
    short vol = 0;
    return path_createfolder(parent, name, &vol) == 0 ? vol : 0;
}

// Moves one file into its category folder under the root. A free name, or an identical file
// already there, lets the move go ahead. A differing file is set aside if it came from the root;
// from elsewhere it stays put and is only reported.
void run_file_plan(t_project* x, const OrganizePlan& plan, const char* dupname)
{
    const char* name = plan.name.c_str();
    t_dataspec* item = project_finditem_anywhere(x, name);
    // Swapping in null hands back the item's current watcher, which is freed before the file moves
    // so that it does not keep observing the old place.
    if (t_filewatcher* w = item ? project_swap_watcher(x, item, nullptr) : nullptr)
        filewatcher_free(w);
    const short root = project_getprojectfolder_impl(x, 1);
    const short target = sub_folder(root, plan.category->name);
    if (!target)
        return;
    if (!path_exists(target, name) || same_file(plan.folder, target, name)) {
        path_movefile(plan.folder, name, target, name);
    } else if (plan.folder == root) {
        // With dupname "duplicates_2024-03-05_14-07-09", a clashing root file a.txt ends up as
        // duplicates/duplicates_2024-03-05_14-07-09/a.txt. If either folder cannot be made, dated
        // is 0 and the file stays in the root without a warning.
        const short dups = sub_folder(root, "duplicates");
        const short dated = dups ? sub_folder(dups, dupname) : 0;
        // An earlier copy moved aside in the same second keeps its name.
        const std::string aside = dated ? project_free_name(dated, name) : std::string();
        if (dated && path_movefile(plan.folder, name, dated, aside.c_str()) == 0)
            object_warn(reinterpret_cast<object*>(x),
                        "Multiple files named %s were found in the project folder. The copy in the root was disabled "
                        "to %s.",
                        name, dupname);
    } else {
        object_bug(reinterpret_cast<object*>(x),
                   "Multiple files named %s were found in the project folder (this one in %s). Please remove or rename "
                   "any unused copies.",
                   name, plan.category->name);
    }
    // The category folder is right in the clash cases too: it already holds a file of this name,
    // and that copy is the one the item watches from now on.
    if (item)
        project_watch_dataspec_forfile(x, item, target);
}

}  // namespace

// Uses lstat because stat would follow the link and describe its target. A path that cannot be
// resolved or queried answers false.
bool project_entry_is_link(short folder, const char* name)
{
    char sys[MAX_PATH_CHARS];
    struct stat st;
    return path_toabsolutesystempath(folder, name, sys) == 0 && ::lstat(sys, &st) == 0 && S_ISLNK(st.st_mode);
}

// The number goes after the whole name, extension included: if "a.txt" is taken, "a.txt 1" is
// tried, then "a.txt 2". The name is not reserved, so the caller has to use it at once.
std::string project_free_name(short folder, const std::string& name)
{
    if (!path_exists(folder, name.c_str()))
        return name;
    for (int n = 1;; ++n) {
        const std::string candidate = name + " " + std::to_string(n);
        if (!path_exists(folder, candidate.c_str()))
            return candidate;
    }
}

// The three listed names must match exactly, including case. The two extensions are searched for
// anywhere in the name, so "old.aqvd.bak" stays in place as well, as does everything starting with
// a dot.
bool project_never_moved(const char* name)
{
    static const char* const kKept[] = {"openactions.txt", "package.json", "package-lock.json"};
    for (const char* k : kKept)
        if (std::strcmp(name, k) == 0)
            return true;
    return name[0] == '.' || std::strstr(name, ".aqvd") || std::strstr(name, ".kivproj");
}

// The warning concerns the name alone; a missing folder answers false silently.
bool project_has_realfolder(t_project* x, bool warn)
{
    if (!x)
        return false;
    if (!x->name || !x->name->name[0]) {
        if (warn)
            object_warn(reinterpret_cast<object*>(x), "project has invalid name (project_has_path()): what went wrong?");
        return false;
    }
    const short folder = project_getprojectfolder_impl(x, 1);
    return folder && folder != PROJECT_NO_FOLDER;
}

// Works depth first: sub-folders are organised completely before this folder's own plans run.
// Every early exit returns 0, "not empty", so the calling level never plans to delete a folder
// that was skipped. With force, files that are not project items are moved too, and the check for
// a real folder is dropped.
long project_do_organize(t_project* x, short folder, const char* foldername, long* changed, const char* dupname,
                         long force)
{
    if (!force && !project_has_realfolder(x, false))
        return 0;
    if (!folder || deep_filtered(x, folder))
        return 0;
    std::vector<OrganizePlan> plans;
    t_folderstate* state = path_openfolder_flags(folder, 0);
    if (!state)
        return 0;
    t_fourcc type = 0;
    char name[MAX_FILENAME_CHARS];
    // The listing is copied and the folder closed before any recursion, because deeper levels move
    // files and may create folders while this level is still working through its entries.
    std::vector<std::pair<std::string, t_fourcc>> entries;
    while (path_foldernextfile(state, &type, name, 0))
        entries.emplace_back(name, type);
    path_closefolder(state);
    for (const auto& [entry, kind_type] : entries) {
        const char* n = entry.c_str();
        if (kind_type == FILEFORMAT_FOLDER_TYPE) {
            short sub = 0;
            // A link is not followed: what it leads to may lie outside the project.
            if (std::strcmp(n, "_ConsolidateTemp") == 0 || project_entry_is_link(folder, n) ||
                project_folder_filtered_impl(x, folder, n, 1) || path_getpath(folder, n, &sub) != 0 || !sub ||
                path_inpath(folder, sub))
                continue;
            long subchanged = 0;
            // Only folders named like a category are queued for deletion; a user's own folder
            // stays even when organising has emptied it.
            if (project_do_organize(x, sub, n, &subchanged, dupname, force) && is_category_name(n))
                plans.push_back({entry, folder, nullptr});
            // The flag is only ever raised, so a later sub-folder without changes cannot hide an
            // earlier one with changes.
            if (subchanged && changed)
                *changed = 1;
            continue;
        }
        if (project_never_moved(n) || (!force && !project_finditem_anywhere(x, n)))
            continue;
        symbol* kind = nullptr;
        // A file whose kind cannot be determined is treated as kind "file". If no category belongs
        // to the kind, the file stays where it is.
        if (filekind_getname(n, folder, &kind) != 0 || !kind || !kind->name[0])
            kind = gensym("file");
        symbol* category = project_category_forkind(kind);
        // Only the name of the immediate folder is compared. A file of category "media" in
        // sub/media therefore counts as placed and is not pulled up to the root's media folder.
        if (category && std::strcmp(foldername ? foldername : "", category->name) != 0)
            plans.push_back({entry, folder, category});
    }
    if (!plans.empty()) {
        // Set as soon as work is planned, before the outcome of the single moves is known.
        if (changed)
            *changed = 1;
        for (const OrganizePlan& plan : plans) {
            if (plan.category) {
                run_file_plan(x, plan, dupname);
                continue;
            }
            short sub = 0;
            // Emptiness is tested again because an earlier plan in this list may have moved a file
            // into the folder since it was queued.
            if (path_getpath(plan.folder, plan.name.c_str(), &sub) == 0 && folder_is_empty(sub))
                path_deletefolder(plan.folder, plan.name.c_str());
        }
    }
    // Read afresh from disk, since the plans may have emptied the folder or added category folders
    // to it.
    return folder_is_empty(folder) ? 1 : 0;
}

// Entry point for a whole project. From stopping the watchers to starting them again there is no
// early return, and a new one in between would leave the project unwatched.
long project_organize(t_project* x, long force)
{
    if (!x || x->freeing || !project_has_realfolder(x, true))
        return 0;
    if (!force && x->openpatchers > 0)
        return 0;
    project_filewatchers_stop(x);
    t_datetime now{};
    systime_datetime(&now);
    char dupname[64];
    // Built once per run, so all files set aside in one run share a folder. The fields are
    // zero-padded, giving for example "duplicates_2024-03-05_14-07-09", which sorts by time.
    std::snprintf(dupname, sizeof dupname, "duplicates_%.4u-%.2u-%.2u_%.2u-%.2u-%.2u", unsigned(now.year),
                  unsigned(now.month), unsigned(now.day), unsigned(now.hour), unsigned(now.minute),
                  unsigned(now.second));
    long changed = 0;
    project_do_organize(x, project_getprojectfolder_impl(x, 1), x->name->name, &changed, dupname, force);
    // Files now lie in other folders, so the path cache is rebuilt before the watchers start
    // again.
    if (changed)
        project_pathcache_rebuild(x);
    project_filewatchers_start(x);
    return changed ? 1 : 0;
}
