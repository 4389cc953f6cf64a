// The folder filter of every project walk, the project-file test, and the walks themselves.
#include <cstring>
#include <set>
#include <string_view>

#include "kiv/dictionary.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/json.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "projects/project.h"

namespace {

// Decides which folders a project leaves out and searches folder trees by that rule. The shallow
// filter goes by name and a marker file, and the deep one also looks at the folder's package data
// and the project's search-path slots. The recursive walk uses the shallow filter and calls back
// for each accepted sub-folder, and the file search is built on that walk.
constexpr t_fourcc kProjectType = 0x6D50726A;  // 'mPrj'

// substr stops at the end of the text, so a name shorter than the prefix compares unequal.
bool starts_with(const char* s, std::string_view prefix)
{
    return std::string_view(s).substr(0, prefix.size()) == prefix;
}

bool ends_with(const char* s, std::string_view suffix)
{
    const std::string_view v(s);
    // The length is compared first because the subtraction is unsigned and would wrap for a short
    // name.
    return v.size() >= suffix.size() && v.substr(v.size() - suffix.size()) == suffix;
}

// The names the shallow filter skips.
bool name_filtered(const char* name)
{
    // Whole names and beginnings are kept apart: "packages" is skipped but "packages2" is not,
    // while "duplicates-old" and ".git" both fall to a prefix. Upper and lower case count as
    // different.
    static constexpr std::string_view kExact[] = {"CVS", "_DeletedItems", "node_modules", "packages"};
    static constexpr std::string_view kPrefix[] = {".", "discarded", "duplicates"};
    for (std::string_view n : kExact)
        if (name == n)
            return true;
    for (std::string_view p : kPrefix)
        if (starts_with(name, p))
            return true;
    return false;
}

// A "package.json" that reads as a dictionary with both "name" and "version".
bool holds_node_package(short folder)
{
    if (!path_exists(folder, "package.json"))
        return false;
    t_dictionary* d = nullptr;
    if (dictionary_read("package.json", folder, &d) != 0 || !d)
        return false;
    // Both keys are looked up before the dictionary is freed, since the answer cannot be fetched
    // from it afterwards.
    const bool both = dictionary_hasentry(d, gensym("name")) && dictionary_hasentry(d, gensym("version"));
    object_free(d);
    return both;
}

// The folder is, or contains, the folder of a slot other than the project's own.
bool holds_other_slot(t_project* x, short folder)
{
    if (!x || !x->searchpath)
        return false;
    for (t_atom_long i = 0, n = linklist_getsize(x->searchpath); i < n; ++i) {
        auto* slot = static_cast<t_pathslot*>(linklist_getindex(x->searchpath, i));
        // Order matters in path_inpath: it asks whether the slot's folder lies in this one. With a
        // slot at a/b, folder a is held back. The project's own slot is not counted.
        if (slot && !slot->self && slot->vol && path_inpath(slot->vol, folder))
            return true;
    }
    return false;
}

}  // namespace

// Returns 1 for a folder to skip and 0 for one to enter. The name is tested first, before any disk
// access, and a name that does not resolve to a folder is skipped too. x is used by the deep tests
// alone, so shallow callers may pass null.
long project_folder_filtered_impl(t_project* x, short parent, const char* name, long deep)
{
    if (!name || !*name || name_filtered(name))
        return 1;
    short folder = 0;
    if (path_getpath(parent, name, &folder) != 0 || !folder)
        return 1;
    if (path_exists(folder, ".kivignore"))
        return 1;
    if (!deep)
        return 0;
    if (std::strcmp(name, "export") == 0 || holds_node_package(folder))
        return 1;
    return holds_other_slot(x, folder) ? 1 : 0;
}

// Looks at the direct entries of one folder and stops at the first project file. An entry counts
// by its type, or by the ".kivproj" ending unless it is a folder. The folder state is closed on
// both outcomes.
long project_path_contains_project(short vol)
{
    t_folderstate* state = vol ? path_openfolder_flags(vol, 0) : nullptr;
    if (!state)
        return 0;
    long found = 0;
    t_fourcc type = 0;
    char name[MAX_FILENAME_CHARS];
    while (!found && path_foldernextfile(state, &type, name, 0))
        found = type == kProjectType || (type != FILEFORMAT_FOLDER_TYPE && ends_with(name, ".kivproj"));
    path_closefolder(state);
    return found;
}

namespace {

// Each folder once: a link back to a folder above the walk's top (the root among them) is
// not followed.
void walk(short top, short vol, std::set<short>& seen, void (*fn)(short folder, void* data), void* data)
{
    t_folderstate* state = path_openfolder_flags(vol, 0);
    if (!state)
        return;
    t_fourcc type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(state, &type, name, FOLDER_NEXT_PACKAGE_FOLD)) {
        short sub = 0;
        // The insert comes last, so just folders that passed the other tests are marked as seen. A
        // second route to the same folder then fails the insert, which keeps looping links from
        // recursing forever.
        if (type != FILEFORMAT_FOLDER_TYPE || project_folder_filtered_impl(nullptr, vol, name, 0) ||
            path_getpath(vol, name, &sub) != 0 || !sub || path_inpath(top, sub) || !seen.insert(sub).second)
            continue;
        // The callback gets a folder before its sub-folders, so a search meets the outer match
        // first along one branch.
        fn(sub, data);
        walk(top, sub, seen, fn, data);
    }
    path_closefolder(state);
}

}  // namespace

void project_walk_subfolders(short vol, void (*fn)(short folder, void* data), void* data)
{
    if (!vol)
        return;
    // The starting folder is marked as seen, so a link back to it is not followed. The callback is
    // not called for it, and callers must handle it themselves.
    std::set<short> seen{vol};
    walk(vol, vol, seen, fn, data);
}

short project_path_resolvefile_recursive(const char* name, short vol, short* outvol)
{
    if (!name || !*name || !vol)
        return -1;
    // The starting folder is tested here because the walk leaves it out.
    if (path_exists(vol, name) && !std::strchr(name, '/')) {
        if (outvol)
            *outvol = vol;
        return 0;
    }
    struct Search {
        const char* name;
        short found;
    } search{name, 0};
    project_walk_subfolders(
        vol,
        [](short folder, void* data) {
            auto* s = static_cast<Search*>(data);
            // The walk cannot be stopped from the callback, so the first hit is kept and later
            // folders are passed without a disk test.
            if (!s->found && path_exists(folder, s->name))
                s->found = folder;
        },
        &search);
    if (!search.found)
        return -1;
    if (outvol)
        *outvol = search.found;
    return 0;
}
