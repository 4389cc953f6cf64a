// Reading and marking search-path lists: the folder after another, the folders' names as
// text, and the marks a rescan works with.
#include <cstring>
#include <string>

#include "files/path_lock.h"
#include "folders/folder_walk.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/sysmem.h"

using namespace kiv::files;
using namespace kiv::folders;

namespace {

// Calls fn with the absolute name of each link's folder, in list order.
template <typename Fn>
void each_name(t_pathlink* list, Fn fn)
{
    // Held for the whole walk, so fn runs under the lock too.
    PathListsLock hold;
    t_pathlink* head = list;
    walk_list(head, [&](const t_pathlink& link) {
        char full[MAX_PATH_CHARS];
        // A folder without a name still reaches fn, as empty text, so path_tobuffer keeps one line
        // for each folder visited.
        if (path_topathname(link.path, "", full) != 0)
            full[0] = 0;
        fn(full);
        return true;
    });
}

}  // namespace

extern "C" {

// Steps by path id: with folders 3, 7 and 9, a start of 0 gives 3, then 7, then 9, then -1 with
// *path left at 9. The lock covers one step only, so the id is looked up afresh each time, and an
// id no longer listed also gives -1.
short path_getnext(t_pathlink* list, short* path)
{
    if (!list || !path)
        return -1;
    PathListsLock hold;
    if (*path == 0) {
        *path = list->path;
        return 0;
    }
    const t_pathlink* link = pathlist_find(list, *path);
    if (!link || !link->next)
        return -1;
    *path = link->next->path;
    return 0;
}

void path_printlist(t_pathlink* list)
{
    each_name(list, [](const char* full) { object_post(nullptr, " %s", full); });
}

t_handle path_tobuffer(t_pathlink* list)
{
    std::string text;
    each_name(list, [&](const char* full) {
        text += full;
        text += '\n';
    });
    // One byte more for the terminator: two names of 4 characters take 10 bytes with their
    // newlines, so the handle holds 11. An empty list gives a handle of one byte.
    t_handle h = sysmem_newhandle(static_cast<t_atom_long>(text.size() + 1));
    if (h)
        std::memcpy(*h, text.c_str(), text.size() + 1);
    return h;
}

short path_watch_updatefolder(t_pathlink** list, short folder, short root, short parent)
{
    if (!list || !folder)
        return 255;
    auto* link = reinterpret_cast<t_pathlink*>(sysmem_newptrclear(sizeof(t_pathlink)));
    if (!link)
        return 255;
    link->path = folder;
    link->root = root;
    link->parent = parent;
    link->recursive = 1;
    t_pathlink* existing = nullptr;
    // An accepted link belongs to the list. A refused one is still owned here and is freed; if the
    // folder was listed already, its link only has its mark cleared.
    if (!pathlink_append(list, link, &existing)) {
        sysmem_freeptr(link);
        if (existing)
            existing->mark = 0;
    }
    return 255;
}

// Marks the links whose parent is the given folder, not the folder's own link. If 5 lies in 2 and
// 8 in 5, a call for 2 marks 5, and also 8 when recursive is set.
void path_settemp_children(t_pathlink* list, short parent, short recursive, short value)
{
    for (t_pathlink* link = list; link; link = link->next) {
        // A link that names itself as parent is passed over, or the recursion would call itself
        // with the same folder forever.
        if (link->parent != parent || link->path == parent)
            continue;
        link->mark = value;
        if (recursive)
            path_settemp_children(list, link->path, recursive, value);
    }
}

}
