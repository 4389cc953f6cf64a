// The class "dependencylist": making and refreshing a patcher's list, reading its records, the
// file reports that reach it through "#CX", and writing a collective from it.
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/classfind.h"
#include "kiv/collective.h"
#include "kiv/fileref.h"
#include "kiv/jfileformat.h"
#include "kiv/linklist.h"
#include "kiv/object.h"
#include "kiv/patcher.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systime.h"
#include "kiv/filetypelist.h"
#include "classes/method_call.h"
#include "dependencies/dependency_types.h"
#include "dependencies/dependencylist.h"

using kiv::objects::as_method;
namespace deps = kiv::app::deps;

namespace {

// Gives a patcher's dependency list its object interface. Creation and refresh both go through
// walk_root, which has the walk fill the record list and then drops records that lie inside folder
// dependencies; a refresh keeps the old list at hand meanwhile, so that unchanged patcher files
// need not be loaded again. During a walk, file reports arrive as messages through the "#CX"
// binding, and the report handlers turn them into records whose source is x->source. The other
// methods read or count the records, or write a collective. The class must be registered before a
// list can be made.
constexpr int64_t kDepListRootFlags = 17;
constexpr int64_t kDepListFillerFlags = 32;
constexpr t_atom_long kDepListFillerBytes = 16;

kivclass* s_dependencylist_class = nullptr;

// The list keeps ownership of the record, so the pointer is good only until consolidation removes
// the record or a refresh replaces the whole list.
t_dependency* record_at(t_dependencylist* x, t_atom_long i)
{
    return x && x->records ? static_cast<t_dependency*>(linklist_getindex(x->records, i)) : nullptr;
}

// The root's records list the empty symbol as their source when the root has no file.
void walk_root(t_dependencylist* x)
{
    if (x->patcher)
        dependencylist_appendpatcher(x, x->patcher, gensym(""), 0);
    // Consolidation waits for the end of the walk, because a folder record found late can cover
    // files that were found early.
    dependencylist_consolidate(x);
}

// The root is the first argument, an object atom. With no argument, or an object that is not a
// patcher, the list is still made but has no root, so nothing is walked and a later refresh does
// nothing.
void* deplist_new(symbol*, t_atom_long ac, atom* av)
{
    if (!s_dependencylist_class)
        return nullptr;
    auto* x = static_cast<t_dependencylist*>(object_alloc(s_dependencylist_class));
    if (!x)
        return nullptr;
    void* root = ac > 0 && atom_gettype(av) == atomtype_object ? atom_getobj(av) : nullptr;
    x->patcher = root && ispatcher(root) ? static_cast<t_jpatcher*>(root) : nullptr;
    // Every field must be set before walk_root, since the walk reads source, fromfolder and
    // previous as well as records.
    x->records = linklist_new();
    x->source = nullptr;
    x->fromfolder = 0;
    x->previous = nullptr;
    walk_root(x);
    return x;
}

void deplist_free(t_dependencylist* x)
{
    if (x->records)
        object_free(x->records);
    if (x->previous)
        object_free(x->previous);
    x->records = x->previous = nullptr;
}

// Walks the root again into a new list. The old records stay reachable as x->previous during the
// walk, where a patcher file with an unchanged modification date has its old records carried over
// instead of being loaded.
void deplist_refresh(t_dependencylist* x)
{
    if (!x->patcher || !x->records)
        return;
    if (x->previous)
        object_free(x->previous);
    x->previous = x->records;
    x->records = linklist_new();
    if (!x->records) {
        // Without memory for a new list the old one is put back, so a failed refresh leaves the
        // records as they were.
        x->records = x->previous;
        x->previous = nullptr;
        return;
    }
    walk_root(x);
    // The old records can go only now: the walk compares dates with them and copies names, flags
    // and aliases from them.
    object_free(x->previous);
    x->previous = nullptr;
}

void* deplist_getsize(t_dependencylist* x)
{
    return reinterpret_cast<void*>(x && x->records ? linklist_getsize(x->records) : 0);
}

void* deplist_getindex(t_dependencylist* x, t_atom_long index)
{
    return record_at(x, index);
}

void* deplist_getnamed(t_dependencylist* x, symbol* name, const t_fourcc* types, t_atom_long count)
{
    return dependencylist_findname(x, name, types, long(count));
}

// Counts the records left after the collective flags are applied. The count is returned in the
// pointer itself, not through an address.
void* deplist_getfilteredsize(t_dependencylist* x, t_atom_long flags)
{
    t_atom_long n = 0;
    for (t_atom_long i = 0, size = x->records ? linklist_getsize(x->records) : 0; i < size; ++i) {
        const t_dependency* d = record_at(x, i);
        // A folder that resolves is not counted. One that does not resolve falls through to the
        // test below, which excludes no folder, and so counts as one.
        if (d->type == deps::kFolder && dependency_folder(d))
            continue;
        if (!dependencylist_isexcludedfromcollective(d, long(flags)))
            ++n;
    }
    return reinterpret_cast<void*>(n);
}

void* deplist_funall(t_dependencylist* x, method fn, void* data)
{
    if (x->records && fn)
        linklist_funall(x->records, reinterpret_cast<t_llfun>(fn), data);
    return nullptr;
}

// The step that adds one record to a collective: the dependencies' own files are not written.
void add_to_collective(t_dependency*, t_xpcoll*, long, symbol*) {}

// Writes the root patcher as JSON, then goes through the records, then adds the filler entry if it
// is wanted. Returns -1 without a collective, else null, even when the patcher could not be saved.
void* deplist_buildcollective(t_dependencylist* x, t_xpcoll* coll, t_atom_long flags)
{
    if (!coll)
        return reinterpret_cast<void*>(t_atom_long(-1));
    t_jpatcher* p = x->patcher;
    symbol* name = gensym("");
    if (p) {
        // The first non-empty one of file name, name and title names the root's entry; if all
        // three are missing or empty, the name stays the empty symbol.
        for (symbol* s : {p->filename, p->name, p->title})
            if (s && s->name[0]) {
                name = s;
                break;
            }
        t_handle saved = nullptr;
        if (jpatcher_savetohandle(p, &saved) == 0 && saved) {
            xpcoll_addhandle(coll, saved, name->name, deps::kJson, 0, 0, kDepListRootFlags, systime_seconds());
            sysmem_freehandle(saved);
        }
    }
    // Reports can add records after the last walk, so the list is consolidated again before its
    // size is taken for the loop.
    dependencylist_consolidate(x);
    for (t_atom_long i = 0, n = x->records ? linklist_getsize(x->records) : 0; i < n; ++i)
        add_to_collective(record_at(x, i), coll, long(flags), name);
    // The filler needs both its flag and a collective that answers "haslowpriority" with zero.
    if ((flags & DEPENDENCY_COLLECTIVE_FILLER) && !object_method(coll, gensym("haslowpriority"))) {
        cpost("adding the fake data thingie\n");
        if (t_handle filler = sysmem_newhandleclear(kDepListFillerBytes)) {
            xpcoll_addhandle(coll, filler, "fff888aaakkkeee", deps::kFiller, 0, 0, kDepListFillerFlags,
                             systime_seconds());
            sysmem_freehandle(filler);
        }
    }
    return nullptr;
}

void* deplist_buildtofile(t_dependencylist*)
{
    return reinterpret_cast<void*>(t_atom_long(-1));
}

// ---- file reports ----

struct FileReport {
    long flags = 0;
    symbol* name = nullptr;
    short folder = 0;
};

// A report is a flags number, a name and, where withfolder is set, an optional folder. Fewer than
// two atoms, a second atom that is not a symbol, or an empty name rejects it. A folder of 0 leaves
// the file to be looked for on the search path.
bool read_report(t_atom_long ac, atom* av, bool withfolder, FileReport& r)
{
    if (ac < 2 || atom_gettype(av + 1) != atomtype_symbol)
        return false;
    r.flags = long(atom_getlong(av));
    r.name = atom_getsym(av + 1);
    r.folder = withfolder && ac > 2 ? short(atom_getlong(av + 2)) : 0;
    return r.name && r.name->name[0];
}

// Source is set only while a patcher is being walked; a report that arrives at another time lists
// the empty symbol.
symbol* report_source(t_dependencylist* x)
{
    return x->source ? x->source : gensym("");
}

void add_reported(t_dependencylist* x, const FileReport& r)
{
    t_fourcc types[TYPELIST_SIZE] = {};
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS | TYPELIST_EXTERNALS | TYPELIST_DEVICES | TYPELIST_GENPATCHERS, &count);
    // Report bits are translated, not copied: flags of 5 (bits 0 and 2) become 0x4 | 0x40 = 0x44,
    // and other bits are dropped.
    const long flags = ((r.flags & 1) ? DEPENDENCY_FLAG_REPORTED : 0) | ((r.flags & 4) ? DEPENDENCY_FLAG_INSIDEFOLDER : 0);
    dependencylist_adddependency(x, r.name, r.folder, types, count, flags, report_source(x), nullptr, 0);
}

void deplist_addfile(t_dependencylist* x, symbol*, t_atom_long ac, atom* av)
{
    FileReport r;
    if (read_report(ac, av, true, r))
        add_reported(x, r);
}

void deplist_addfilename(t_dependencylist* x, symbol*, t_atom_long ac, atom* av)
{
    FileReport r;
    if (read_report(ac, av, false, r))
        add_reported(x, r);
}

// Takes a folder and an optional flag. A record holds a name and a parent folder, so the folder's
// absolute path is split in two: "/a/b/samples/" gives the name "samples" and the parent "/a/b/".
void deplist_addfolder(t_dependencylist* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac < 1)
        return;
    const short folder = short(atom_getlong(av));
    const long flag = ac > 1 ? long(atom_getlong(av + 1)) : 0;
    char full[MAX_PATH_CHARS] = "";
    if (!folder || path_toabsolutesystempath(folder, "", full) != 0 || !full[0])
        return;
    std::string text = full;
    // Trailing slashes would make the last part empty. A lone "/" is kept, and is then refused
    // below because nothing follows its slash.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const size_t cut = text.find_last_of('/');
    if (cut == std::string::npos || cut + 1 >= text.size())
        return;
    const std::string own = text.substr(cut + 1);
    short parent = 0;
    char rest[MAX_FILENAME_CHARS] = "";
    // Text left in rest means the parent did not resolve completely as a folder, so no record is
    // made.
    if (path_frompathname(text.substr(0, cut + 1).c_str(), &parent, rest) != 0 || rest[0] || !parent)
        return;
    const t_fourcc type = deps::kFolder;
    // The last argument, 1, keeps the folder's contents from being listed; only the folder itself
    // becomes a record.
    dependencylist_adddependency(x, gensym(own.c_str()), parent, &type, 1,
                                 DEPENDENCY_FLAG_ADDEDFOLDER | (flag ? DEPENDENCY_FLAG_FOLDERARG : 0),
                                 report_source(x), nullptr, 1);
}

// Takes the package name and its source, both symbols. The record is appended directly, without a
// disk search, so a package never shares a record with a file of the same name.
void deplist_addpackage(t_dependencylist* x, symbol*, t_atom_long ac, atom* av)
{
    if (ac < 2 || atom_gettype(av) != atomtype_symbol || atom_gettype(av + 1) != atomtype_symbol || !x->records)
        return;
    symbol* name = atom_getsym(av);
    for (t_atom_long i = 0, n = linklist_getsize(x->records); i < n; ++i) {
        const t_dependency* d = record_at(x, i);
        // One record per package name: a repeated report leaves the first record unchanged.
        // Symbols are unique per text, so comparing pointers compares names.
        if (d->type == deps::kPackage && d->name == name)
            return;
    }
    if (t_dependency* d = dependency_new(name, deps::kPackage)) {
        d->flags = DEPENDENCY_FLAG_PACKAGE;
        dependency_addsource(d, atom_getsym(av + 1));
        linklist_append(x->records, d);
    }
}

void deplist_ignore(t_dependencylist*, symbol*, t_atom_long, atom*) {}

}  // namespace

// A null record counts as excluded. Packages depend on the flags alone, externals on properties of
// their class file, and records of other types are never excluded.
long dependencylist_isexcludedfromcollective(const t_dependency* d, long flags)
{
    if (!d)
        return 1;
    if (d->type == deps::kPackage)
        return (flags & DEPENDENCY_COLLECTIVE_NOPACKAGES) ? 1 : 0;
    if (d->type != deps::kExternal)
        return 0;
    symbol* yes = gensym("yes");
    if ((flags & DEPENDENCY_COLLECTIVE_NOFACTORY) &&
        classfilename_getproperty_forfile(d->name->name, d->path, gensym("q52factoryexternal")) == yes)
        return 1;
    // This property applies whatever the flags say, unlike the factory test above.
    return classfilename_getproperty_forfile(d->name->name, d->path, gensym("q52excludefromcollectives")) == yes ? 1
                                                                                                                 : 0;
}

// Calling this again after success does nothing.
t_kiv_err dependencylist_initclass(void)
{
    if (s_dependencylist_class)
        return KIV_ERR_NONE;
    kivclass* c = class_new("dependencylist", as_method(&deplist_new), as_method(&deplist_free),
                            sizeof(t_dependencylist), nullptr, atomtype_gimme, 0);
    if (!c)
        return KIV_ERR_GENERIC;
    struct DepListCall {
        const char* name;
        method fn;
    };
    const DepListCall calls[] = {
        {"refresh", as_method(&deplist_refresh)},
        {"getsize", as_method(&deplist_getsize)},
        {"getfilteredsize", as_method(&deplist_getfilteredsize)},
        {"getindex", as_method(&deplist_getindex)},
        {"getnamed", as_method(&deplist_getnamed)},
        {"funall", as_method(&deplist_funall)},
        {"buildcollective", as_method(&deplist_buildcollective)},
        {"buildtofile", as_method(&deplist_buildtofile)},
    };
    for (const DepListCall& r : calls)
        class_addmethod(c, r.fn, r.name, atomtype_cant, 0);
    // Reports use the symbol, count and atoms form because they come as evaluated message lines,
    // whereas the calls above take C arguments directly.
    const DepListCall reports[] = {
        {"addfile", as_method(&deplist_addfile)},
        {"addfilename", as_method(&deplist_addfilename)},
        {"addpathname", as_method(&deplist_addfilename)},
        {"addfolder", as_method(&deplist_addfolder)},
        {"addpackage", as_method(&deplist_addpackage)},
        {"copyfolder", as_method(&deplist_ignore)},
        {"makefolder", as_method(&deplist_ignore)},
    };
    for (const DepListCall& r : reports)
        class_addmethod(c, r.fn, r.name, atomtype_gimme, 0);
    if (class_register(gensym("nobox"), c) != 0) {
        class_free(c);
        return KIV_ERR_GENERIC;
    }
    // Set only once registration has succeeded, so deplist_new returns null until then and a
    // failed attempt can be repeated.
    s_dependencylist_class = c;
    return KIV_ERR_NONE;
}
