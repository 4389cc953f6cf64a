// A project's search path as numbered slots, and the class's "pathslot_" messages.
#include <cstdio>
#include <cstring>

#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/linklist.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"
#include "projects/project_pathslots.h"

using kiv::objects::as_method;

namespace {

// Asks the search path to detect relative entries when adding.
constexpr long kPathslotDetectRelative = 255;

// Slots count from 1 and the list from 0, so slot 3 reads index 2. The result still belongs to the
// list and is null for a missing project, a missing list or a slot below 1; callers test for null
// rather than checking the range themselves.
t_pathslot* pathslot_at(t_project* x, t_atom_long slot)
{
    if (!x || !x->searchpath || slot < 1)
        return nullptr;
    return static_cast<t_pathslot*>(linklist_getindex(x->searchpath, slot - 1));
}

bool pathslot_empty_path(const symbol* path)
{
    return !path || !path->name[0] || path == gensym("<none>");
}

// Adds the characters without a terminator, so that pieces can be joined;
// project_pathslot_listpaths closes the text once at the end.
void pathslot_append_text(t_handle text, const char* s)
{
    sysmem_ptrandhand(s, text, t_atom_long(std::strlen(s)));
}

// The empty file name yields the folder's own path. A folder that cannot be resolved adds nothing,
// not even a blank line.
void pathslot_append_folder(t_handle text, short vol)
{
    char full[MAX_PATH_CHARS] = "";
    if (path_toabsolutesystempath(vol, "", full) != 0)
        return;
    pathslot_append_text(text, full);
    pathslot_append_text(text, "\n");
}

// Message methods return a pointer-sized value, so error codes and counts travel inside the
// pointer. The receiver must convert it back and never dereference it.
void* pathslot_answer(t_atom_long v)
{
    return reinterpret_cast<void*>(v);
}

// This and the following m_ functions only adapt the public functions to the message table; checks
// and rules belong in the project_pathslot_ functions, so that direct calls and messages behave
// alike.
void* m_pathslot_getname(t_project* x, t_atom_long slot, symbol** out)
{
    return pathslot_answer(project_pathslot_getname(x, slot, out));
}

void* m_pathslot_setname(t_project* x, t_atom_long slot, symbol* name)
{
    return pathslot_answer(project_pathslot_setname(x, slot, name));
}

void* m_pathslot_getpath(t_project* x, t_atom_long slot, symbol** out)
{
    return pathslot_answer(project_pathslot_getpath(x, slot, out));
}

void* m_pathslot_setpath(t_project* x, t_atom_long slot, symbol* path)
{
    return pathslot_answer(project_pathslot_setpath(x, slot, path));
}

void* m_pathslot_getflags(t_project* x, t_atom_long slot, t_atom_long* out)
{
    return pathslot_answer(project_pathslot_getflags(x, slot, out));
}

void* m_pathslot_setflags(t_project* x, t_atom_long slot, t_atom_long flags)
{
    return pathslot_answer(project_pathslot_setflags(x, slot, flags));
}

void* m_pathslot_isreadonly(t_project* x, t_atom_long slot)
{
    return pathslot_answer(project_pathslot_isreadonly(x, slot));
}

void* m_pathslot_isincludedincollective(t_project* x, t_atom_long slot)
{
    return pathslot_answer(project_pathslot_isincludedincollective(x, slot));
}

void* m_pathslot_getprefsize(t_project* x)
{
    return pathslot_answer(project_pathslot_getprefsize(x));
}

void* m_pathslot_addslot(t_project* x, t_atom_long slot, symbol* path, t_atom_long flags, symbol* label)
{
    return pathslot_answer(project_pathslot_addslot(x, slot, path, flags, label));
}

void* m_pathslot_removeslot(t_project* x, t_atom_long slot)
{
    return pathslot_answer(project_pathslot_removeslot(x, slot));
}

// The one message whose answer is a real pointer: the text handle goes to the sender, who then has
// to free it.
void* m_pathslot_listpaths(t_project* x)
{
    return project_pathslot_listpaths(x);
}

void* m_pathslot_isvalid(t_project* x, t_atom_long slot)
{
    return pathslot_answer(project_pathslot_isvalid(x, slot));
}

}  // namespace

// Fails only when out is null; an absent entry still gets a name. Slot 4 without a label answers
// "project_searchpath_3".
t_kiv_err project_pathslot_getname(t_project* x, t_atom_long slot, symbol** out)
{
    if (!out)
        return KIV_ERR_GENERIC;
    // Decided before the entry is looked up, so a label stored on slot 1 does not show here.
    if (slot == 1) {
        *out = gensym("project default");
        return KIV_ERR_NONE;
    }
    const t_pathslot* s = pathslot_at(x, slot);
    if (s && s->name && s->name->name[0]) {
        *out = s->name;
        return KIV_ERR_NONE;
    }
    char text[64];
    std::snprintf(text, sizeof text, "project_searchpath_%lld", static_cast<long long>(slot - 1));
    *out = gensym(text);
    return KIV_ERR_NONE;
}

// A null name becomes the empty symbol, which makes project_pathslot_getname fall back to the
// numbered name. Unlike the path and flag setters, this leaves searchpathchanged alone.
t_kiv_err project_pathslot_setname(t_project* x, t_atom_long slot, symbol* name)
{
    t_pathslot* s = pathslot_at(x, slot);
    if (!s)
        return KIV_ERR_GENERIC;
    s->name = name ? name : gensym("");
    return KIV_ERR_NONE;
}

// An absent entry is not an error: the call succeeds with the empty symbol, so callers cannot tell
// it from an entry without a path.
t_kiv_err project_pathslot_getpath(t_project* x, t_atom_long slot, symbol** out)
{
    if (!out)
        return KIV_ERR_GENERIC;
    const t_pathslot* s = pathslot_at(x, slot);
    *out = s && s->path ? s->path : gensym("");
    return KIV_ERR_NONE;
}

// Replaces the entry instead of editing it, so the new path goes through the same checks as an
// added one. Where the slot holds no entry yet, one is added with the defaults below: enabled, not
// recursive, not included.
t_kiv_err project_pathslot_setpath(t_project* x, t_atom_long slot, symbol* path)
{
    if (!x || !x->searchpath || slot < 1)
        return KIV_ERR_GENERIC;
    const t_atom_long index = slot - 1;
    t_pathslot* old = pathslot_at(x, slot);
    long recursive = 0, enabled = 1, included = 0;
    symbol* label = nullptr;
    if (old) {
        recursive = old->recursive;
        enabled = old->enabled;
        included = old->includeincollective;
        label = old->name;
        // Unlinks the entry without freeing it, as it may have to go back. Doing this before the
        // add lets the new entry take the same index; otherwise the old one would be pushed one
        // slot down.
        linklist_chuckindex(x->searchpath, index);
    }
    const long at = project_searchpath_doadd(x, path, recursive, index, enabled, included, kPathslotDetectRelative,
                                             label, nullptr, 0);
    if (at < 0) {
        // A refused path leaves the entry where it was.
        if (old)
            linklist_insertindex(x->searchpath, old, index);
        return KIV_ERR_GENERIC;
    }
    // The old entry is outside the list by now, so nothing else would free it. This must wait
    // until the add has succeeded.
    if (old)
        sysmem_freeptr(old);
    x->searchpathchanged = 1;
    return KIV_ERR_NONE;
}

// Inclusion implies recursion in the answer: an entry with recursive 0 and includeincollective 1
// reads as 1 + 256 = 257. On slot 1 the same fields read as 1.
t_kiv_err project_pathslot_getflags(t_project* x, t_atom_long slot, t_atom_long* out)
{
    if (!out)
        return KIV_ERR_GENERIC;
    const t_pathslot* s = pathslot_at(x, slot);
    t_atom_long flags = 0;
    if (s) {
        if (s->recursive || s->includeincollective)
            flags |= PATHSLOT_FLAG_RECURSIVE;
        if (s->includeincollective && slot != 1)
            flags |= PATHSLOT_FLAG_COLLECTIVE;
    }
    *out = flags;
    return KIV_ERR_NONE;
}

// The two bits are stored independently. Writing 256 leaves recursive at 0, although
// project_pathslot_getflags then answers 257. For slot 1 the collective bit is dropped silently.
t_kiv_err project_pathslot_setflags(t_project* x, t_atom_long slot, t_atom_long flags)
{
    t_pathslot* s = pathslot_at(x, slot);
    if (!s)
        return KIV_ERR_GENERIC;
    s->recursive = (flags & PATHSLOT_FLAG_RECURSIVE) ? 1 : 0;
    s->includeincollective = slot != 1 && (flags & PATHSLOT_FLAG_COLLECTIVE) ? 1 : 0;
    x->searchpathchanged = 1;
    return KIV_ERR_NONE;
}

long project_pathslot_isreadonly(t_project*, t_atom_long slot)
{
    return slot == 1 ? 1 : 0;
}

// Judged by the slot number alone. The includeincollective setting of other entries is not
// consulted; it appears in project_pathslot_getflags.
long project_pathslot_isincludedincollective(t_project*, t_atom_long slot)
{
    return slot == 1 ? 1 : 0;
}

// Slots run from 1 up to and including this number.
long project_pathslot_getprefsize(t_project* x)
{
    return x && x->searchpath ? long(linklist_getsize(x->searchpath)) : 0;
}

// Slot 2 inserts at index 1, so the entry that was slot 2 becomes slot 3, and slot numbers a
// caller kept from before no longer fit. A refused path leaves searchpathchanged untouched.
t_kiv_err project_pathslot_addslot(t_project* x, t_atom_long slot, symbol* path, t_atom_long flags, symbol* label)
{
    if (!x || !x->searchpath || slot < 1)
        return KIV_ERR_GENERIC;
    const long recursive = (flags & PATHSLOT_FLAG_RECURSIVE) ? 1 : 0;
    const long included = slot != 1 && (flags & PATHSLOT_FLAG_COLLECTIVE) ? 1 : 0;
    if (project_searchpath_doadd(x, path, recursive, long(slot - 1), 1, included, kPathslotDetectRelative, label,
                                 nullptr, 0) < 0)
        return KIV_ERR_GENERIC;
    x->searchpathchanged = 1;
    return KIV_ERR_NONE;
}

t_kiv_err project_pathslot_removeslot(t_project* x, t_atom_long slot)
{
    const t_pathslot* s = pathslot_at(x, slot);
    // Protection follows the entry's self mark rather than slot number 1, so the project's own
    // folder cannot be removed at whatever position it stands.
    if (!s || s->self)
        return KIV_ERR_GENERIC;
    linklist_deleteindex(x->searchpath, slot - 1);
    x->searchpathchanged = 1;
    return KIV_ERR_NONE;
}

// The folder number must be negative: an entry with 0 or a positive number is not valid, even if
// it is marked as found.
long project_pathslot_isvalid(t_project* x, t_atom_long slot)
{
    const t_pathslot* s = pathslot_at(x, slot);
    return s && !pathslot_empty_path(s->path) && s->vol < 0 && s->found ? 1 : 0;
}

// Appends only what lies below vol, not vol itself; the caller adds that line first. The handle
// passes through the walk as its data pointer, since a lambda used as a plain callback cannot
// capture it.
void project_searchpath_dolistpaths(t_project*, short vol, t_handle text)
{
    if (!vol || !text)
        return;
    project_walk_subfolders(
        vol, [](short folder, void* data) { pathslot_append_folder(static_cast<t_handle>(data), folder); }, text);
}

// A recursive folder A with sub-folder b, followed by a plain folder C, gives the lines A, A/b and
// C. Invalid entries are skipped, so line numbers do not correspond to slot numbers.
t_handle project_pathslot_listpaths(t_project* x)
{
    t_handle text = sysmem_newhandle(0);
    if (!text)
        return nullptr;
    for (t_atom_long slot = 1, n = project_pathslot_getprefsize(x); slot <= n; ++slot) {
        if (!project_pathslot_isvalid(x, slot))
            continue;
        const t_pathslot* s = pathslot_at(x, slot);
        pathslot_append_folder(text, s->vol);
        // Looks at the recursive field itself, so an entry that is only included in collectives
        // lists no sub-folders, although its flags read as recursive.
        if (s->recursive)
            project_searchpath_dolistpaths(x, s->vol, text);
    }
    // Added as a single byte because pathslot_append_text measures with strlen and would add
    // nothing for an empty string. Even without valid entries the handle thus holds a proper empty
    // string.
    const char nul = '\0';
    sysmem_ptrandhand(&nul, text, 1);
    return text;
}

void project_class_addpathslots(kivclass* c)
{
    struct PathslotRow {
        const char* name;
        method fn;
    };
    const PathslotRow rows[] = {
        {"pathslot_getname", as_method(&m_pathslot_getname)},
        {"pathslot_setname", as_method(&m_pathslot_setname)},
        {"pathslot_getpath", as_method(&m_pathslot_getpath)},
        {"pathslot_setpath", as_method(&m_pathslot_setpath)},
        {"pathslot_getflags", as_method(&m_pathslot_getflags)},
        {"pathslot_setflags", as_method(&m_pathslot_setflags)},
        {"pathslot_isreadonly", as_method(&m_pathslot_isreadonly)},
        {"pathslot_isincludedincollective", as_method(&m_pathslot_isincludedincollective)},
        {"pathslot_getprefsize", as_method(&m_pathslot_getprefsize)},
        {"pathslot_addslot", as_method(&m_pathslot_addslot)},
        {"pathslot_removeslot", as_method(&m_pathslot_removeslot)},
        {"pathslot_listpaths", as_method(&m_pathslot_listpaths)},
        {"pathslot_isvalid", as_method(&m_pathslot_isvalid)},
    };
    // With atomtype_cant the arguments are passed on unchecked, so a sender must match the m_
    // function's parameters exactly. Changing one of those signatures means changing every sender
    // too.
    for (const PathslotRow& r : rows)
        class_addmethod(c, r.fn, r.name, atomtype_cant, 0);
}
