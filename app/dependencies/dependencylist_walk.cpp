// Walking a patcher into its dependency list: stored dependencies, the boxes' externals, file
// reports and subpatchers, patcher files looked into, folders listed, and consolidation.
#include <cstdio>
#include <cstring>
#include <set>

#include "kiv/binbuf.h"
#include "kiv/classfind.h"
#include "kiv/fileformat.h"
#include "kiv/fileinfo.h"
#include "kiv/filekind.h"
#include "kiv/fileref.h"
#include "kiv/filetypelist.h"
#include "kiv/fileusage.h"
#include "kiv/folders.h"
#include "kiv/jbox.h"
#include "kiv/jloadbang.h"
#include "kiv/jloading.h"
#include "kiv/jtree.h"
#include "kiv/locatefile.h"
#include "kiv/nametab.h"
#include "kiv/object.h"
#include "kiv/patcher.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/snapshots.h"
#include "kiv/symbol.h"
#include "kiv/systhread.h"
#include "dependencies/dependency_types.h"
#include "dependencies/dependencylist.h"

namespace deps = kiv::app::deps;

namespace {

// Fills a dependency list by walking a patcher and whatever it leads to. For each patcher the walk
// takes the stored dependencies, then the snapshots' file reports, then each box: its external,
// its reports and its subpatchers. These end in dependencylist_adddependency, directly or through
// "#CX" messages, which reuses or makes a record and, for a new one, may look into the patcher
// file or folder and so start the walk again one level down. x->source and x->fromfolder carry the
// context through this recursion, and each level restores what it changed. Consolidation comes
// last, when no walk holds record pointers.
struct DepTypes {
    t_fourcc types[TYPELIST_SIZE] = {};
    short count = 0;
    explicit DepTypes(long groups) { typelist_make(types, groups, &count); }
};

const DepTypes& subpatcher_types()
{
    static const DepTypes t(TYPELIST_PATCHERS | TYPELIST_DEVICES | TYPELIST_GENPATCHERS);
    return t;
}

const DepTypes& external_types()
{
    static const DepTypes t(TYPELIST_EXTERNALS);
    return t;
}

bool depwalk_nonempty(const symbol* s)
{
    return s && s->name[0];
}

// The source of records found while the patcher is walked, and the default folder it sets.
struct DepWalkScope {
    // Walks nest, so the previous source and default folder are kept here and put back by the
    // destructor. The default folder is changed only for a patcher that has a folder of its own;
    // otherwise the enclosing patcher's stays in force.
    t_dependencylist* list;
    symbol* savedsource;
    short saveddefault;
    bool setdefault;

    DepWalkScope(t_dependencylist* x, symbol* source, short folder)
        : list(x), savedsource(x->source), saveddefault(path_getdefault()), setdefault(folder != 0)
    {
        x->source = source;
        if (setdefault)
            path_setdefault(folder, 0);
    }
    ~DepWalkScope()
    {
        list->source = savedsource;
        if (setdefault)
            path_setdefault(saveddefault, 0);
    }
    // A copy would restore the same state a second time, possibly in the middle of another walk.
    DepWalkScope(const DepWalkScope&) = delete;
    DepWalkScope& operator=(const DepWalkScope&) = delete;
};

// Folders, unresolved files and files whose information cannot be read keep the date and size they
// had. A modtime of 0 is later taken as unknown, never as a match.
void read_date_and_size(t_dependency* d)
{
    t_ptr_uint date = 0, size = 0;
    if (d->type == deps::kFolder || !d->path || path_getfiledatesandsize(d->name->name, d->path, nullptr, &date,
                                                                      nullptr, &size) != 0)
        return;
    d->modtime = t_atom_long(date);
    d->size = t_atom_long(size);
}

// Returns 0 for an unresolved or unreadable file, which callers must not treat as a real date.
t_atom_long current_date(const t_dependency* d)
{
    t_ptr_uint date = 0;
    if (!d->path || path_getfilemoddate(d->name->name, d->path, &date) != 0)
        return 0;
    return t_atom_long(date);
}

// JSON and text files can hold other things than patchers, so the type only narrows the choice and
// the file kind decides.
bool is_patcher_file(const t_dependency* d)
{
    if (d->type != deps::kJson && d->type != deps::kText && d->type != deps::kBinaryPatcher)
        return false;
    symbol* kind = nullptr;
    return filekind_getname(d->name->name, d->path, &kind) == 0 && kind == gensym("patcher");
}

// Both name and folder must match: a file of the same name now found elsewhere is a different
// file, and its old records say nothing about it. Outside a refresh there is no previous list and
// the result is null.
t_dependency* previous_record(t_dependencylist* x, const t_dependency* d)
{
    for (t_atom_long i = 0, n = x->previous ? linklist_getsize(x->previous) : 0; i < n; ++i) {
        auto* p = static_cast<t_dependency*>(linklist_getindex(x->previous, i));
        if (p->name == d->name && p->path == d->path)
            return p;
    }
    return nullptr;
}

// Adds again, with the file as source, every record of the last walk that the file's own walk
// found; an unchanged patcher among them carries its own records over the same way.
void carry_over(t_dependencylist* x, symbol* file, std::set<symbol*>& carried)
{
    // Patchers can refer to each other. The set lets each file be carried once, which ends the
    // recursion when A lists B and B lists A.
    if (!carried.insert(file).second)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(x->previous); i < n; ++i) {
        auto* p = static_cast<t_dependency*>(linklist_getindex(x->previous, i));
        if (!dependency_hassource(p, file))
            continue;
        const t_atom_long date = current_date(p);
        // The dates must be known and equal. An unchanged file is added without being looked into;
        // a changed or unreadable one goes through the normal investigation if its record is new.
        const bool unchanged = date != 0 && date == p->modtime;
        const t_fourcc type = p->type;
        // These two flags describe the last walk. The first is set afresh by adddependency from
        // x->fromfolder, the second by the next consolidation.
        const long flags = long(p->flags & ~(DEPENDENCY_FLAG_FROMONLYFOLDER | DEPENDENCY_FLAG_CONSOLIDATED));
        dependencylist_adddependency(x, p->name, p->path, type ? &type : nullptr, type ? 1 : 0, flags, file,
                                     p->classname, unchanged ? 1 : 0);
        if (unchanged && type == deps::kJson)
            carry_over(x, p->name, carried);
    }
}

// Finds what a patcher file needs, by carrying over the last walk's records when its date is
// unchanged, else by loading the file, walking it and freeing it. A first walk has no previous
// records, so it loads the files it looks into.
void investigate_patcher(t_dependencylist* x, t_dependency* d)
{
    if (const t_dependency* p = previous_record(x, d); p && p->modtime != 0 && p->modtime == d->modtime) {
        std::set<symbol*> carried;
        carry_over(x, d->name, carried);
        return;
    }
    if (!d->path)
        return;
    // A patcher looked into must not start: its loadbang never runs.
    loadbang_suspend();
    auto* loaded = static_cast<object*>(primload(d->name->name, d->path));
    if (loaded && ispatcher(loaded))
        dependencylist_appendpatcher(x, reinterpret_cast<t_jpatcher*>(loaded), d->name, 0);
    if (loaded)
        object_free(loaded);
    // The queue is emptied before loadbang resumes; in the other order, loadbangs queued by the
    // temporary patcher could still fire.
    loadbang_clearqueue();
    loadbang_resume();
}

// Adds the files directly inside a folder dependency, with the folder's name as their source.
// Hidden files, applications and inner folders are skipped, so it does not descend.
void investigate_folder(t_dependencylist* x, t_dependency* d)
{
    short folder = 0;
    if (nameinpath(d->name->name, &folder) != 0 || !folder)
        return;
    t_folderstate* state = path_openfolder(folder);
    if (!state)
        return;
    // Saved rather than reset to 0, because a patcher in the folder is itself looked into and may
    // lead to another folder before this loop goes on.
    const long saved = x->fromfolder;
    x->fromfolder = 1;
    t_fourcc type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(state, &type, name, 0)) {
        if (name[0] == '.' || type == deps::kApplication || type == deps::kFolder)
            continue;
        // Without types the name must match an existing record exactly, which suits names that
        // come from disk with their suffix.
        dependencylist_adddependency(x, gensym(name), folder, nullptr, 0, 0, d->name, nullptr, 0);
    }
    x->fromfolder = saved;
    path_closefolder(state);
}

// The external file the box's object comes from, when its class was loaded from a folder.
t_dependency* add_external(t_dependencylist* x, object* o)
{
    symbol* classname = object_classname(o);
    if (!classname || !classname_isexternal(classname))
        return nullptr;
    char file[512] = "";
    // The name table has first say on the file name, then the file name held by the class, then
    // the class name itself.
    if (!nametab_filename(file, classname)) {
        const kivclass* c = object_class(o);
        std::snprintf(file, sizeof file, "%s", c && c->file_name ? c->file_name->name : classname->name);
    }
    symbol* filesym = gensym(file);
    const DepTypes& t = external_types();
    // The class name is stored as an alias only where it differs from the file name. Folder 0
    // sends the file to the search path.
    return dependencylist_adddependency(x, filesym, 0, t.types, t.count, 0, x->source,
                                        classname != filesym ? classname : nullptr, 0);
}

// Collects the file-usage lines of one object and runs them against the list. A source given here
// replaces the patcher as source, so that files reported by an external's object are listed under
// that external.
void evaluate_reports(t_dependencylist* x, object* o, object* box, symbol* source)
{
    binbuf* lines = binbuf_new();
    if (!lines)
        return;
    long reported = 0;
    fileutils_fileusage(lines, o, box, &reported);
    if (reported) {
        symbol* saved = x->source;
        if (source)
            x->source = source;
        dependencylist_evalfileusage(x, lines);
        x->source = saved;
    }
    object_free(lines);
}

void append_subpatchers(t_dependencylist* x, object* o)
{
    t_atom_long index = 0;
    // The index belongs to object_subpatcher, which keeps its place in it between calls; the loop
    // ends when it returns null.
    while (void* sub = object_subpatcher(o, &index, nullptr)) {
        if (!ispatcher(sub))
            continue;
        auto* p = static_cast<t_jpatcher*>(sub);
        symbol* file = depwalk_nonempty(p->filename) ? p->filename : nullptr;
        if (p->path && file) {
            const DepTypes& t = subpatcher_types();
            // The subpatcher is already in memory and is walked just below, so its file is
            // recorded without being loaded again.
            dependencylist_adddependency(x, file, short(p->path), t.types, t.count, 0, x->source, nullptr, 1);
        }
        // A subpatcher without a file name has no source of its own, so what it needs is listed
        // under the patcher that contains it.
        dependencylist_appendpatcher(x, p, file ? file : x->source, 0);
    }
}

struct DepBoxVisit {
    t_dependencylist* list;
};

// The external comes first because its record's name is the source for the object's reports.
// Returning 0 lets the iteration go on to the next box.
t_atom_long append_box(void* data, void* item)
{
    t_dependencylist* x = static_cast<DepBoxVisit*>(data)->list;
    auto* box = static_cast<t_jbox*>(item);
    object* o = box ? jbox_getobject(box) : nullptr;
    if (!o)
        return 0;
    const t_dependency* external = add_external(x, o);
    evaluate_reports(x, o, reinterpret_cast<object*>(box), external ? external->name : nullptr);
    append_subpatchers(x, o);
    return 0;
}

// True when the record's name is the name followed by one of the type's suffixes.
bool name_with_suffix_of(const char* record, const char* name, t_fourcc type)
{
    const size_t len = std::strlen(name);
    // A successful strncmp shows that record has at least len characters, so record[len] can be
    // read; at worst it is the terminator.
    if (std::strncmp(record, name, len) != 0 || record[len] != '.')
        return false;
    symbol* suffixes[64] = {};
    long count = 0;
    fileformat_typetosuffix(type, suffixes, &count);
    for (long i = 0; i < count && i < 64; ++i) {
        const char* suffix = suffixes[i] ? suffixes[i]->name : "";
        // Suffixes may come with or without their dot. For the record "kick.txt" and the name
        // "kick", ".txt" is compared from offset 4 and "txt" from offset 5.
        if (*suffix && std::strcmp(record + len + (*suffix == '.' ? 0 : 1), suffix) == 0)
            return true;
    }
    return false;
}


// What a search yields. A folder of 0 means unresolved and a type of 0 unknown; the name can
// differ from the one asked for.
struct DepFound {
    symbol* name;
    short folder;
    t_fourcc type;
};

// The type of a file in a known folder, or the file found on the search path.
DepFound find_on_disk(symbol* name, short folder, const t_fourcc* types, long count)
{
    DepFound f{name, folder, 0};
    // If a folder is among the types asked for, the name is taken as a folder as it stands,
    // without looking on disk.
    for (long k = 0; types && k < count; ++k)
        if (types[k] == deps::kFolder) {
            f.type = deps::kFolder;
            return f;
        }
    if (folder) {
        t_fileinfo info{};
        // In a known folder a failed lookup still keeps name and folder; only the type stays 0.
        if (path_extendedfileinfo(name->name, folder, &info, types, short(count), 1) == 0)
            f.type = info.type;
        return f;
    }
    char text[MAX_FILENAME_CHARS] = "";
    std::snprintf(text, sizeof text, "%s", name->name);
    // The search can change the text, for instance to a name with its suffix, so it works on a
    // copy and the result becomes the record's name.
    if (locatefile_extended(text, &f.folder, &f.type, types, short(count)) == 0)
        f.name = gensym(text);
    else
        f.folder = 0;
    return f;
}

}  // namespace

short dependency_folder(const t_dependency* d)
{
    if (!d || d->type != deps::kFolder)
        return d ? d->path : 0;
    short inner = 0;
    // A folder record's path is its parent, so the folder itself must be resolved from parent and
    // name. Without a parent the name is looked for on the search path.
    if (d->path)
        return path_getpath(d->path, d->name->name, &inner) == 0 ? inner : 0;
    return nameinpath(d->name->name, &inner) == 0 ? inner : 0;
}

t_dependency* dependencylist_findname(t_dependencylist* x, symbol* name, const t_fourcc* types, long count)
{
    if (!x || !x->records || !name)
        return nullptr;
    const t_atom_long n = linklist_getsize(x->records);
    // Exact names are tried over the whole list first, so a later exact record wins over an
    // earlier one that matches only by suffix.
    for (t_atom_long i = 0; i < n; ++i) {
        auto* d = static_cast<t_dependency*>(linklist_getindex(x->records, i));
        if (d->name == name)
            return d;
    }
    // Types form the outer loop: with "a.txt" before "a.json" in the list and the JSON type asked
    // for first, "a.json" is returned.
    for (long k = 0; types && k < count; ++k)
        for (t_atom_long i = 0; i < n; ++i) {
            auto* d = static_cast<t_dependency*>(linklist_getindex(x->records, i));
            if (name_with_suffix_of(d->name->name, name->name, types[k]))
                return d;
        }
    return nullptr;
}

// Matches by name alone, so an existing record keeps its folder whatever folder is passed. An
// empty name or a list without records gives null.
t_dependency* dependencylist_adddependency(t_dependencylist* x, symbol* name, short folder, const t_fourcc* types,
                                           long count, long flags, symbol* source, symbol* alias,
                                           long noinvestigate)
{
    if (!x || !x->records || !depwalk_nonempty(name))
        return nullptr;
    t_dependency* d = dependencylist_findname(x, name, types, count);
    if (!d) {
        DepFound found = find_on_disk(name, folder, types, count);
        // The name found may be that of a record already made.
        if (found.name != name)
            d = dependencylist_findname(x, found.name, nullptr, 0);
        if (!d) {
            d = dependency_new(found.name, found.type);
            if (!d)
                return nullptr;
            d->path = found.folder;
            d->classname = alias;
            read_date_and_size(d);
            if (x->fromfolder)
                d->flags |= DEPENDENCY_FLAG_FROMONLYFOLDER;
            // The record joins the list before it is looked into. A patcher that leads back to
            // itself then finds this record, and the recursion stops.
            linklist_append(x->records, d);
            if (!noinvestigate) {
                if (d->type == deps::kFolder)
                    investigate_folder(x, d);
                else if (is_patcher_file(d))
                    investigate_patcher(x, d);
            }
        }
    }
    // Flags add up over repeated finds. FROMONLYFOLDER is set only when a folder listing makes the
    // record, and the first find outside a listing clears it for good: a file listed from a folder
    // and later used by a box loses it.
    d->flags |= flags;
    if (!x->fromfolder)
        d->flags &= ~t_atom_long(DEPENDENCY_FLAG_FROMONLYFOLDER);
    if (source)
        dependency_addsource(d, source);
    return d;
}

// Only patchers of the "box" namespace are walked. One with a folder is its own source, by file
// name if it has one; one without passes on the source it was given.
void dependencylist_appendpatcher(t_dependencylist* x, t_jpatcher* p, symbol* source, long flags)
{
    if (!x || !p || p->classnamespace != gensym("box"))
        return;
    symbol* walksource = source;
    const short folder = short(p->path);
    if (folder)
        walksource = depwalk_nonempty(p->filename) ? p->filename : source ? source : x->source;
    // Must precede the searches below, so that names are looked up with this patcher's folder as
    // default and reports find the right source.
    DepWalkScope scope(x, walksource, folder);
    // Only the root's stored dependencies are marked explicit, not those of patchers reached from
    // it.
    const long stored = flags | (p == x->patcher ? DEPENDENCY_FLAG_EXPLICIT : 0);
    for (t_atom_long i = 0, n = jpatcher_getnumdependencies(p); i < n; ++i) {
        symbol* name = nullptr;
        t_fourcc type = 0;
        if (jpatcher_getdependencyat(p, i, &name, &type) != 0 || !name)
            continue;
        // A stored dependency may lack a type. It is then derived from the name, and if that fails
        // too the search runs without types.
        if (!type)
            fileformat_type(name->name, &type);
        dependencylist_adddependency(x, name, 0, type ? &type : nullptr, type ? 1 : 0, stored, walksource, nullptr,
                                     0);
    }
    if (auto* snapshots = static_cast<t_snapshotlist*>(object_method(p, gensym("getsnapshotlist")))) {
        if (binbuf* lines = binbuf_new()) {
            snapshotlist_fileusage(snapshots, lines);
            dependencylist_evalfileusage(x, lines);
            object_free(lines);
        }
    }
    DepBoxVisit visit{x};
    jpatcher_iterate(p, &append_box, &visit, JPATCHER_ITERATE_BOXES, nullptr);
}

// Works in two passes, first marking and then deleting. A folder that lies in another folder can
// thus be marked itself and still cover its own contents, whatever the order of the records.
void dependencylist_consolidate(t_dependencylist* x)
{
    if (!x || !x->records)
        return;
    const t_atom_long n = linklist_getsize(x->records);
    for (t_atom_long i = 0; i < n; ++i) {
        auto* f = static_cast<t_dependency*>(linklist_getindex(x->records, i));
        const short folder = f->type == deps::kFolder ? dependency_folder(f) : 0;
        if (!folder)
            continue;
        for (t_atom_long k = 0; k < n; ++k) {
            auto* d = static_cast<t_dependency*>(linklist_getindex(x->records, k));
            // A folder record never covers itself, and records without either flag stay even when
            // they lie inside the folder.
            if (d == f || !(d->flags & (DEPENDENCY_FLAG_ADDEDFOLDER | DEPENDENCY_FLAG_INSIDEFOLDER)))
                continue;
            const short inner = dependency_folder(d);
            if (inner && path_inpath(inner, folder))
                d->flags |= DEPENDENCY_FLAG_CONSOLIDATED;
        }
    }
    // Going from the end keeps the indices still to be visited valid after each deletion.
    for (t_atom_long i = linklist_getsize(x->records) - 1; i >= 0; --i) {
        auto* d = static_cast<t_dependency*>(linklist_getindex(x->records, i));
        if (d->flags & DEPENDENCY_FLAG_CONSOLIDATED)
            linklist_deleteindex(x->records, i);
    }
}

void dependencylist_evalfileusage(t_dependencylist* x, binbuf* lines)
{
    // "#CX" is a global binding: only the main thread binds it, and only for this evaluation.
    if (!x || !lines || !systhread_ismainthread())
        return;
    symbol* cx = gensym("#CX");
    // Evaluations nest: a reported patcher file can be loaded and walked, and its own reports
    // evaluated, before this one ends. Restoring the saved binding lets the remaining lines reach
    // the right object.
    void* saved = cx->binding;
    cx->binding = x;
    binbuf_eval(lines, 0, nullptr, nullptr);
    cx->binding = saved;
}
