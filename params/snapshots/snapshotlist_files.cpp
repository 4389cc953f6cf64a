// A snapshot list and its files: export, import, reading a named file, keeping the list in
// step with the snapshot files (a file search, then the clean-up), moving snapshots to a new
// origin, and reporting the files a list uses.
#include <string>
#include <unordered_set>
#include <vector>

#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/dictionary.h"
#include "kiv/fileusage.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/symbol.h"
#include "objects/app_interfaces_files.h"
#include "snapshots/snapshotlist_internal.h"

namespace kiv::params::snapshots {
namespace {

using kiv::objects::as_method;

// Compared by address. As a value in fileids it marks an id that an earlier container has already
// claimed in the running clean_up pass.
symbol* duplicate_marker()
{
    static symbol* const s = [] {
        // A private symbol: never the result of interning the same text elsewhere.
        static symbol marker{"##DUPLICATEXXDETECTOR##", nullptr};
        return &marker;
    }();
    return s;
}

// A null member places no demand on a snapshot: fits_owner lets it match anything and
// search_patterns makes no pattern for it.
struct SearchData {
    symbol* name = nullptr;
    symbol* origin = nullptr;
    symbol* type = nullptr;
    symbol* subtype = nullptr;
};

SearchData search_data(t_snapshotlist* x)
{
    SearchData d;
    object_method(x->owner, gensym("getsearchdata"), &d.name, &d.origin, &d.type, &d.subtype);
    return d;
}

bool fits_owner(t_snapshotlist* x, t_dictionary* s)
{
    const SearchData d = search_data(x);
    return (!d.name || d.name == snapshot_getname(s)) && (!d.origin || d.origin == snapshot_getorigin(s)) &&
           (!d.type || d.type == snapshot_gettype(s)) && (!d.subtype || d.subtype == snapshot_getsubtype(s));
}

// Decides on each container by the value under its file id. A name comes from the search and is
// written to the snapshot; null means the search did not return the id, so the file and the
// owner's criteria are checked; the marker means a duplicate. Embedded snapshots are never
// dropped, and containers without a snapshot or file id are left alone.
void clean_up(t_snapshotlist* x)
{
    ListState& st = *x->st;
    for (std::size_t i = 0; i < st.containers.size();) {
        t_dictionary* s = container_snapshot(st.containers[i]);
        symbol* id = snapshot_getfileid(s);
        if (!s || id == keys().empty) {
            ++i;
            continue;
        }
        symbol* value = st.fileids.count(id) ? st.fileids[id] : nullptr;
        const bool embedded = snapshot_getembed(s);
        bool drop = false;
        if (value == duplicate_marker())
            drop = !embedded;
        else if (value)
            snapshot_setname(s, value);
        else
            drop = !embedded && (!snapshot_fileexists(s) || !fits_owner(x, s));
        if (drop) {
            const t_atom_long was = static_cast<t_atom_long>(i);
            delete_container(x, was);
            // delete_container has already taken the id out of the table. For a duplicate the
            // marker is put back, because the first holder is still listed and a third container
            // with this id must be recognised too.
            if (value != duplicate_marker())
                st.fileids.erase(id);
            else
                st.fileids[id] = duplicate_marker();
            // The index stays put, since after the erase it already refers to the next container.
            continue;
        }
        // This container now holds the id, so a later one with the same id is dropped unless it is
        // embedded.
        st.fileids[id] = duplicate_marker();
        ++i;
    }
    // Names and markers last for one pass, while the ids stay known. A marker left behind would
    // make the next pass drop a container whose file the search did not return.
    for (auto& entry : st.fileids)
        entry.second = nullptr;
}

void update_def(t_snapshotlist* x)
{
    update_file_snapshots(x);
}

}  // namespace

// The scan runs later from the low-priority queue, so the caller still sees the list as it is.
// Several calls may queue several scans; once one has set scan_done, the others return at once.
void schedule_update(t_snapshotlist* x)
{
    if (x && !x->st->scan_done)
        defer_low(x, as_method(&update_def), nullptr, 0, nullptr);
}

// The "_meta" text patterns of a file search: one for each item the owner filled. The database
// that answers them finds the text between the percent signs as it stands.
std::vector<std::string> search_patterns(t_snapshotlist* x)
{
    const SearchData d = search_data(x);
    std::vector<std::string> out;
    const std::pair<const char*, symbol*> items[] = {
        {"name", d.name}, {"origin", d.origin}, {"type", d.type}, {"subtype", d.subtype}};
    // For the name Lead the pattern is %""name"" : ""Lead""%. Null items add nothing, so the
    // result can be empty.
    for (const auto& [key, value] : items)
        if (value)
            out.push_back(std::string("%\"\"") + key + "\"\" : \"\"" + value->name + "\"\"%");
    return out;
}

namespace {

// Never returns null, so callers may read ->name from the result directly.
symbol* sym_of(t_dictionary* d, const char* key)
{
    symbol* s = nullptr;
    return dictionary_getsym(d, gensym(key), &s) == 0 && s ? s : keys().empty;
}

// A snapshot the file database found: a known id takes its name; a new one is appended.
void add_file_snapshot(t_snapshotlist* x, t_dictionary* found, symbol* filename, symbol* folder, t_atom_long pos)
{
    symbol* id = sym_of(found, "snapshotfileid");
    if (id == keys().empty)
        return;
    ListState& st = *x->st;
    symbol* name = sym_of(found, "name");
    // A known id is not appended again; its name waits in the table until clean_up writes it to
    // the snapshot.
    if (st.fileids.count(id)) {
        st.fileids[id] = name;
        return;
    }
    t_snapshotwriter* w = snapshotwriter_new(name, sym_of(found, "origin"), sym_of(found, "type")->name,
                                             sym_of(found, "subtype")->name, 0, 0);
    if (!w)
        return;
    snapshotwriter_addfileref(w, filename, folder, pos);
    t_dictionary* d = nullptr;
    snapshotwriter_buildtodictionary(w, &d);
    object_free(w);
    if (!d)
        return;
    t_dictionary* c = make_container(d);
    append_container(x, c, false);
    // The list holds its own clone, and make_container took d over, so freeing c releases both.
    object_free(c);
    // This has to follow append_container, which enters the id with null. With the name in place,
    // clean_up keeps the snapshot without looking for its file.
    st.fileids[id] = name;
}

// Asks the file database for the snapshot files that fit the owner and adds each.
void search_file_snapshots(t_snapshotlist* x)
{
    const std::vector<std::string> patterns = search_patterns(x);
    // An owner that sets no criteria gets no search at all; clean_up still checks the files
    // already listed.
    if (patterns.empty())
        return;
    t_atomarray* meta = atomarray_new(0, nullptr);
    for (const std::string& p : patterns) {
        atom a;
        atom_setsym(&a, gensym(p.c_str()));
        atomarray_appendatom(meta, &a);
    }
    t_dictionary* query = dictionary_new();
    dictionary_appendatomarray(query, gensym("_meta"), reinterpret_cast<object*>(meta));
    t_dictionary* result = dictionary_new();
    long n = 0;
    atom* av = nullptr;
    if (interface_kivdb_search(result, query) == 0 && dictionary_getatoms(result, gensym("results"), &n, &av) == 0) {
        for (long i = 0; i < n; ++i) {
            auto* entry = atom_gettype(av + i) == atomtype_object ? static_cast<t_dictionary*>(atom_getobj(av + i)) : nullptr;
            if (!entry || object_classname(entry) != gensym("dictionary") || sym_of(entry, "_status") != keys().empty)
                continue;
            const char* text = nullptr;
            if (dictionary_getstring(entry, gensym("_meta"), &text) != 0 || !text)
                continue;
            t_dictionary* found = dictionary_fromjson(text);
            if (!found)
                continue;
            symbol* filename = sym_of(entry, "_filename");
            symbol* folder = sym_of(entry, "_path");
            long m = 0;
            atom* items = nullptr;
            // A file may hold a list or a single snapshot. In a list each item is passed its index
            // as pos; a single snapshot gets -1.
            if (dictionary_getatoms(found, gensym("snapshotlist"), &m, &items) == 0) {
                for (long j = 0; j < m; ++j)
                    if (atom_gettype(items + j) == atomtype_object)
                        add_file_snapshot(x, static_cast<t_dictionary*>(atom_getobj(items + j)), filename, folder, j);
            } else {
                add_file_snapshot(x, found, filename, folder, -1);
            }
            object_free(found);
        }
    }
    object_free(result);
    object_free(query);
}

}  // namespace

void update_file_snapshots(t_snapshotlist* x)
{
    ListState& st = *x->st;
    if (st.scan_done || st.quiet)
        return;
    // Silences the deletions made by clean_up and makes a nested call return at the check above.
    // No notice follows at the end either.
    st.quiet = 1;
    search_file_snapshots(x);
    clean_up(x);
    st.quiet = 0;
    st.scan_done = 1;
    // The scan may have added, renamed or dropped snapshots, so the cached value no longer holds.
    // The lock covers this write, not the scan.
    std::lock_guard<std::mutex> g(st.value_lock);
    st.cache_valid = 0;
}

void export_snapshot(t_snapshotlist* x, t_atom_long argc, atom* argv)
{
    if (argc < 1 || atom_gettype(argv) != atomtype_long || !container_snapshot(container_at(x, atom_getlong(argv)))) {
        object_error(x->owner, "No valid snapshot position given.");
        return;
    }
    t_dictionary* s = container_snapshot(container_at(x, atom_getlong(argv)));
    symbol* path = argc > 1 && atom_gettype(argv + 1) == atomtype_symbol ? atom_getsym(argv + 1) : nullptr;
    char filename[MAX_FILENAME_CHARS] = "";
    short folder = 0;
    if (snapshot_userpathtofilename(path, snapshot_getname(s), filename, &folder) != 0 || !*filename)
        return;
    t_snapshotwriter* w = snapshotwriter_fromsnapshot(s);
    if (!w)
        return;
    char folder_text[MAX_PATH_CHARS] = "";
    path_topotentialname(folder, "", folder_text, 0);
    std::string ft = folder_text;
    // Trailing slashes are removed but a lone one stays, as it is the root: "/a/b/" becomes
    // "/a/b".
    while (ft.size() > 1 && ft.back() == '/')
        ft.pop_back();
    snapshotwriter_addfileref(w, gensym(filename), gensym(ft.c_str()), -1);
    snapshotwriter_writefilesnapshot(w);
    object_free(w);
}

void import_snapshot(t_snapshotlist* x, t_atom_long argc, atom* argv)
{
    t_atom_long index = -1;
    symbol* path = nullptr;
    // The arguments may come in either order, and the last of each type counts. Without a number
    // the index stays -1, which makes snapshotlist_readfrom_userpath look for a container with the
    // same file id.
    for (t_atom_long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) == atomtype_long)
            index = atom_getlong(argv + i);
        else if (atom_gettype(argv + i) == atomtype_symbol)
            path = atom_getsym(argv + i);
    }
    // Put back after the read, whether it succeeded or not, so an import leaves the current index
    // as it was.
    const t_atom_long current = x->st->current;
    if (snapshotlist_readfrom_userpath(x, path, &index, 1) != 0) {
        if (path)
            object_error(x->owner, "could not read snapshot: %s", path->name);
        else
            object_error(x->owner, "could not read snapshot");
    }
    x->st->current = current;
}

void rewrite_origin(t_snapshotlist* x, symbol* origin)
{
    if (!x || !origin)
        return;
    bool any = false;
    const std::string untitled = "Untitled";
    for (std::size_t i = 0; i < x->st->containers.size(); ++i) {
        t_dictionary* s = container_snapshot(x->st->containers[i]);
        if (!s || snapshot_getorigin(s) == origin)
            continue;
        if (!snapshot_getembed(s) && !snapshot_fileexists(s))
            continue;
        t_snapshotwriter* w = snapshotwriter_fromsnapshot(s);
        if (!w)
            continue;
        const std::string old = snapshot_getorigin(s)->name;
        snapshotwriter_setorigin(w, origin);
        // Only the start of the old origin is compared: a snapshot from "Untitled 2" keeps its
        // file name, while one from "Bass" has it reset before the file is written.
        if (old.compare(0, untitled.size(), untitled) != 0)
            snapshotwriter_resetfilename(w);
        if (!runtime_without_plugin())
            snapshotwriter_writefilesnapshot(w);
        t_dictionary* d = nullptr;
        snapshotwriter_buildtodictionary(w, &d);
        object_free(w);
        t_dictionary* c = make_container(d);
        // make_container gave c a new ID, so the slot has to be found by the old one. The
        // replacement frees the old container and s with it; s must not be used after that.
        symbol* old_id = container_id(x->st->containers[i]);
        // The earlier value is restored rather than 0, so a caller that had already silenced the
        // list keeps it silent. One notice after the loop stands for all replacements.
        const char quiet = x->st->quiet;
        x->st->quiet = 1;
        replace_container_at(x, position_of(x, old_id), c);
        x->st->quiet = quiet;
        object_free(c);
        any = true;
    }
    if (any)
        changed(x);
}

}  // namespace kiv::params::snapshots

using namespace kiv::params::snapshots;

extern "C" {

void snapshotlist_forceupdatefilesnapshots(t_snapshotlist* x)
{
    if (!x)
        return;
    // Cleared first, or schedule_update would do nothing. The notice below goes out before the
    // deferred scan has run, and the scan sends none itself.
    x->st->scan_done = 0;
    schedule_update(x);
    changed(x);
}

void snapshotlist_fileusage(t_snapshotlist* x, binbuf* collector)
{
    if (!x)
        return;
    for (t_dictionary* c : x->st->containers) {
        symbol* name = nullptr;
        short path = 0;
        if (snapshot_getfilenameandvol(container_snapshot(c), &name, &path) == 0)
            fileusage_addfile(collector, 0, name->name, path);
    }
}

void snapshotlist_rewriteorigin(t_snapshotlist* x, symbol* origin)
{
    rewrite_origin(x, origin);
}

t_kiv_err snapshotlist_readfrom_userpath(t_snapshotlist* x, symbol* path, t_atom_long* index, char ensure)
{
    if (!x || !index)
        return -1;
    t_snapshotreader* r = snapshotreader_from_userpath(path, ensure);
    if (!r)
        return -1;
    if (!snapshotreader_fitstype(r, static_cast<t_atom_long>(x->st->types.size()), x->st->types.data(), 1)) {
        object_free(r);
        return -1;
    }
    symbol* id = snapshotreader_getfileid(r);
    // An index of -1 leaves the place open: a container with the same file id supplies its
    // position, the last one if several match. An explicit index skips this lookup.
    if (*index == -1 && id != keys().empty) {
        *index = -1;
        for (t_atom_long i = 0; i < count(x); ++i)
            if (snapshot_getfileid(container_snapshot(container_at(x, i))) == id)
                *index = i;
    }
    *index = parse_reader(x, r, *index, nullptr);
    // From here the result is 0 whatever parse_reader returned; the caller learns the position
    // through *index.
    object_free(r);
    return 0;
}

}  // extern "C"
