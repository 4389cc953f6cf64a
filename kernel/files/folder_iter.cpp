// Folder iteration: every item of a folder read at opening, in batches from the platform,
// sorted by name ignoring case, and handed out one by one.
#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "files/fileref_internal.h"
#include "files/folder_iter.h"
#include "files/path_table.h"
#include "kiv/charset.h"
#include "kiv/sysmem.h"
#include "kiv/text.h"
#include "kiv/utf.h"

using namespace kiv::files;

struct t_folderstate {
    t_pathobject folder;
    short flags = 0;
    DIR* dir = nullptr;
    // The current batch of names, the next one to take, and the batches read so far.
    std::vector<std::string> batch;
    size_t next = 0;
    long batches = 0;
    bool at_end = false;
    // The name of the item read last, as stored on disk.
    std::string on_disk;
    // The folder's path with its links resolved, found at the first item: "" when not yet,
    // failed when it could not be resolved (every item is then passed over).
    std::string real_folder;
    bool real_failed = false;
    struct Item {
        t_fileref ref;
        std::string on_disk;
    };
    std::deque<Item> items;

    ~t_folderstate()
    {
        if (dir)
            ::closedir(dir);
    }
};

namespace {

constexpr size_t batch_size = 32;

// Reads the next batch of names; false at the end of the folder or on an error.
bool read_batch(t_folderstate* state)
{
    state->batch.clear();
    state->next = 0;
    if (state->at_end)
        return false;
    while (state->batch.size() < batch_size) {
        const dirent* e = ::readdir(state->dir);
        if (!e) {
            state->at_end = true;
            break;
        }
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            state->batch.emplace_back(e->d_name);
    }
    if (state->batch.empty())
        return false;
    ++state->batches;
    return true;
}

// Resolves the folder's links once for all its items; false when that failed.
bool real_folder_of(t_folderstate* state)
{
    if (state->real_folder.empty() && !state->real_failed) {
        char real[PATH_MAX];
        if (::realpath(state->folder.ref.path[0] ? state->folder.ref.path : "/", real))
            state->real_folder = real;
        else
            state->real_failed = true;
    }
    return !state->real_failed;
}

// The next item of the platform's listing into ref: 0, 1 for an item to pass over, or -1
// at the end or on an error.
int platform_next(t_folderstate* state, t_fileref* ref)
{
    *ref = t_fileref{};
    if (!state->dir && !(state->dir = ::opendir(state->folder.ref.path)))
        return -1;
    if (state->next >= state->batch.size() && !read_batch(state))
        return -1;
    const std::string& raw = state->batch[state->next++];
    state->on_disk = raw;
    // Names that are no UTF-8 cannot be carried further; such items are passed over.
    if (!charset_isvalidutf8(raw.c_str(), -1, nullptr))
        return 1;
    char* composed = nullptr;
    const bool conformed = kivstring_conform(raw.c_str(), static_cast<long>(raw.size()), &composed, nullptr) == 1;
    const std::string name = conformed ? composed : raw;
    if (conformed)
        sysmem_freeptr(composed);
    char native[MAX_PATH_CHARS];
    t_fsref fsref;
    CatInfo info;
    // An item that vanished since the listing is passed over. Where the folder's path has no
    // links, the item's identity and catalog information come from one look.
    if (!item_path(state->folder, raw.c_str(), native) || !real_folder_of(state))
        return 1;
    const bool one_look = state->real_folder == state->folder.ref.path;
    if (!fsref_make_in(state->real_folder.c_str(), raw.c_str(), &fsref, one_look ? &info : nullptr) ||
        (!one_look && !catinfo_read(native, &info)))
        return 1;
    const short resolve = (state->flags & FOLDER_KEEP_LINKS) ? 0 : 1;
    return fileref_fromfsref_catinfo_doit(ref, &fsref, &info, name.c_str(), &state->folder, resolve) == 0 ? 0 : 1;
}

}  // namespace

short path_foldernextfile_imp(t_folderstate* state, t_fileref* ref, short flags)
{
    for (;;) {
        const int r = platform_next(state, ref);
        if (r < 0)
            return 0;
        if (r > 0)
            continue;
        const char* name = ref->name ? ref->name->name : "";
        if (!std::strcmp(name, ".DS_Store") || !std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        if ((ref->flags & FILEREF_FOLDER) && !(ref->flags & FILEREF_PACKAGE) && !(flags & FOLDER_PACKAGE_AS_FOLDER) &&
            fileref_ispackage(ref))
            ref->flags |= FILEREF_PACKAGE;
        return 1;
    }
}

short path_foldernextfileref_ondisk(t_folderstate* state, t_fileref* ref, char* on_disk)
{
    if (!state || !ref || state->items.empty())
        return 0;
    *ref = state->items.front().ref;
    if (on_disk)
        strncpy_zero(on_disk, state->items.front().on_disk.c_str(), MAX_FILENAME_CHARS);
    state->items.pop_front();
    return 1;
}

long folderstate_batches(const t_folderstate* state)
{
    return state ? state->batches : 0;
}

extern "C" {

t_folderstate* path_openfolder_flags(short path, short flags)
{
    t_pathobject folder;
    if (path > 0 || path_lookup(path, &folder) != 0)
        return nullptr;
    auto* state = new (std::nothrow) t_folderstate;
    if (!state)
        return nullptr;
    state->folder = folder;
    state->flags = flags;
    t_fileref ref;
    while (path_foldernextfile_imp(state, &ref, flags))
        state->items.push_back({ref, state->on_disk});
    if (state->dir)
        ::closedir(state->dir);
    state->dir = nullptr;
    state->at_end = true;
    std::stable_sort(state->items.begin(), state->items.end(),
                     [](const t_folderstate::Item& a, const t_folderstate::Item& b) {
                         return ::strcasecmp(a.ref.name->name, b.ref.name->name) < 0;
                     });
    return state;
}

t_folderstate* path_openfolder(short path)
{
    return path_openfolder_flags(path, 0);
}

short path_foldernextfileref(t_folderstate* state, t_fileref* ref, short /*flags*/)
{
    return path_foldernextfileref_ondisk(state, ref, nullptr);
}

short path_foldernextfile(t_folderstate* state, uint32_t* type, char* name, short flags)
{
    t_fileref ref;
    if (!path_foldernextfileref(state, &ref, flags))
        return 0;
    uint32_t t = fileref_getfiletype(&ref, (flags & FOLDER_NEXT_SNIFF) ? 1 : 0);
    if ((flags & FOLDER_NEXT_PACKAGE_FOLD) && (ref.flags & FILEREF_PACKAGE))
        t = fourcc("fold");
    if (type)
        *type = t;
    if (name)
        fileref_getname(&ref, name);
    return 1;
}

void path_closefolder(t_folderstate* state)
{
    delete state;
}

}  // extern "C"
