// The chooser's file sources: a prefix folder scanned to a depth, a file collection or a file
// kind from the file database; how they exclude one another, and how a prefix folder's items
// are sent out.
#include <dirent.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "chooser/chooser_box.h"
#include "classes/method_call.h"
#include "kiv/atom.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/fileinfo.h"
#include "kiv/fileref.h"
#include "kiv/locatefile.h"
#include "kiv/object.h"
#include "kiv/outlet.h"
#include "kiv/path.h"
#include "kiv/post.h"
#include "kiv/qelem.h"
#include "kiv/attrargs.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "kiv/systhread.h"

namespace kiv::controls::chooser {
namespace {

using kiv::objects::as_method;

constexpr char kSeparator = '/';

bool is_empty(const symbol* s)
{
    return !s || !*s->name;
}

// Without autopopulate a changed setting is just stored and waits for a later populate. Fills
// started here are announced from the dump outlet.
void populate_if_auto(t_chooser* x)
{
    if (x->autopopulate)
        populate(x, true);
}

// Whether the folder of the id can be listed now: an id outlives its folder.
bool folder_opens(short path)
{
    t_fsref folder;
    if (path_tofsref(path, "", &folder) != 0)
        return false;
    DIR* dir = ::opendir(folder.path);
    if (!dir)
        return false;
    ::closedir(dir);
    return true;
}

// Appends the folder's matching entries, then those of its subfolders, and returns how many were
// added in total. The prefix folder is level 0. With depth 1, its subfolders are level 1 and are
// scanned, while theirs are level 2 and return 0 at once. A folder that does not open is reported
// and counts 0, and the scan of its parent goes on.
t_atom_long scan_folder(t_chooser* x, const std::string& folder, t_atom_long level, short path)
{
    if (x->depth < level)
        return 0;
    t_folderstate* state = folder_opens(path) ? path_openfolder(path) : nullptr;
    if (!state) {
        object_error(&x->box.b_ob, "no folder");
        return 0;
    }
    t_atom_long count = 0;
    char name[MAX_FILENAME_CHARS];
    t_fourcc type = 0;
    while (path_foldernextfile(state, &type, name, 0)) {
        name[MAX_FILENAME_CHARS - 1] = 0;
        if (name[0] == '.' && !x->showdotfiles)
            continue;
        // The type is looked up when a type filter is set and the listing gave none; without that
        // filter passes_filters does not read it. type keeps the listed value for the folder test
        // below.
        t_fourcc tested = type;
        if (x->types.count > 0 && tested == 0) {
            t_fileinfo info{};
            tested = path_extendedfileinfo(name, path, &info, nullptr, 0, 0) == 0 ? info.type : 0;
        }
        if (passes_filters(x, name, tested)) {
            append_item(x, name, path);
            ++count;
        }
        // Entering a folder does not depend on the filters: one whose name fails them is not
        // listed, but its contents can be. A hidden folder skipped above is not entered. Depth 0
        // saves building a path that the level test would turn down.
        if (type == FILEFORMAT_FOLDER_TYPE && x->depth != 0) {
            std::string sub = folder;
            if (sub.empty() || sub.back() != kSeparator)
                sub += kSeparator;
            sub += name;
            sub += kSeparator;
            short subpath = 0;
            char rest[MAX_FILENAME_CHARS];
            // A name that does not fit a path name is not entered: a cut name could name another folder.
            if (sub.size() < MAX_PATH_CHARS && path_frompathname(sub.c_str(), &subpath, rest) == 0 && subpath)
                count += scan_folder(x, sub, level + 1, subpath);
        }
    }
    // Closed after the recursion, so a parent stays open while its subfolders are read; depth
    // limits how many are open at once.
    path_closefolder(state);
    schedule_update(x);
    return count;
}

// Resolves the stored prefix: a path name that names a folder gets its separator and its id
// (a file's name gives its folder's id and its own name: it names no folder).
void path_from_prefix(t_chooser* x)
{
    // On failure both fields keep what set_prefix gave them: the name as typed and a path of 0. A
    // nonzero prefixpath is thus the sign of a usable folder. For a folder, "/a/samples" becomes
    // "/a/samples/".
    short path = 0;
    char rest[MAX_FILENAME_CHARS];
    if (is_empty(x->prefix) || std::strlen(x->prefix->name) >= MAX_PATH_CHARS ||
        path_frompathname(x->prefix->name, &path, rest) != 0 || !path || rest[0])
        return;
    std::string name = x->prefix->name;
    if (name.back() != kSeparator)
        name += kSeparator;
    x->prefix = gensym(name.c_str());
    x->prefixpath = path;
}

// Clears the old prefix first, so an empty argument just removes it, without populating. A name
// that resolves to no folder is kept as text, but leaves the collection and the items alone.
t_kiv_err set_prefix(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    x->prefix = gensym("");
    x->prefixpath = 0;
    symbol* given = ac > 0 && av ? atom_getsym(av) : nullptr;
    if (is_empty(given))
        return 0;
    char name[MAX_FILENAME_CHARS];
    std::snprintf(name, sizeof name, "%s", given->name);
    short found = 0;
    t_fourcc outtype = 0;
    const t_fourcc folder = FILEFORMAT_FOLDER_TYPE;
    char full[MAX_PATH_CHARS];
    // The name is first searched for as a folder, then taken as a path. The length test keeps a
    // name cut short by snprintf from finding some other folder.
    if (std::strlen(given->name) < MAX_FILENAME_CHARS && locatefile_extended(name, &found, &outtype, &folder, 1) == 0 &&
        path_topathname(found, name, full) == 0)
        x->prefix = gensym(full);
    else
        x->prefix = given;
    path_from_prefix(x);
    if (!x->prefixpath)
        return 0;
    // Goes through set_collection, which leaves the prefix alone when given an empty name. In the
    // other direction set_prefix returns early on an empty name, so the two setters do not call
    // each other in a loop.
    object_attr_setsym(x, gensym("collection"), gensym(""));
    populate_if_auto(x);
    return 0;
}

// The name is made from the whole argument list, not just its first atom. A new name that is not
// empty drops prefix and file kind before it is stored, and the items are filled once, at the end.
t_kiv_err set_collection(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    symbol* name = gensym(atoms_text(static_cast<long>(ac), av).c_str());
    if (name == x->collection)
        return 0;
    if (!is_empty(name)) {
        if (x->prefixpath)
            object_attr_setsym(x, gensym("prefix"), gensym(""));
        if (!is_empty(x->filekind)) {
            x->filekind = gensym("");
            object_attr_touch(x, gensym("filekind"));
        }
    }
    x->collection = name;
    populate_if_auto(x);
    return 0;
}

// The menus are the class's: they change on the main thread only.
void refresh_collections_deferred(t_chooser*, symbol*, short, atom*)
{
    refresh_collections(chooser_class());
}

t_kiv_err get_collection(t_chooser* x, void*, t_atom_long* ac, atom** av)
{
    // The getter may run off the main thread, so the menu is refreshed later; the value returned
    // below does not wait for it.
    defer(x, as_method(&refresh_collections_deferred), nullptr, 0, nullptr);
    char alloc = 0;
    long n = static_cast<long>(*ac);
    if (atom_alloc(&n, av, &alloc) != 0)
        return -4;
    *ac = 1;
    atom_setsym(*av, x->collection ? x->collection : gensym(""));
    return 0;
}

void refresh_filekinds_deferred(t_chooser*, symbol*, short, atom*)
{
    refresh_filekinds(chooser_class());
}

t_kiv_err set_filekind(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    defer(x, as_method(&refresh_filekinds_deferred), nullptr, 0, nullptr);
    x->filekind = gensym("");
    symbol* kind = ac > 0 && av ? atom_getsym(av) : nullptr;
    if (is_empty(kind))
        return 0;
    x->filekind = kind;
    if (!is_empty(x->collection)) {
        // Written directly and then announced: set_collection would populate here, before the fill
        // at the end. Clearing the prefix through its setter below does not populate.
        x->collection = gensym("");
        object_attr_touch(x, gensym("collection"));
    }
    if (x->prefixpath)
        object_attr_setsym(x, gensym("prefix"), gensym(""));
    populate_if_auto(x);
    return 0;
}

// Numbers outside 0 to 2 are clamped: -3 gives 0 and 7 gives 2. Mode 1 with multiple selection is
// refused with -1 and the old mode stays. Nothing is populated, as the mode changes how items are
// sent, not which are listed.
t_kiv_err set_prefix_mode(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    if (ac < 1 || !av)
        return 0;
    const t_atom_long mode = atom_getlong(av);
    if (mode == 1 && x->multiselect) {
        object_error(&x->box.b_ob, "cannot use prefix mode 1 with multiple selection");
        return -1;
    }
    x->prefix_mode = mode < 0 ? 0 : mode > 2 ? 2 : mode;
    return 0;
}

t_kiv_err set_types(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    filetypelist_addtypes(&x->types, static_cast<long>(ac), av, 1);
    populate_if_auto(x);
    return 0;
}

t_kiv_err get_types(t_chooser* x, void*, t_atom_long* ac, atom** av)
{
    const long n = static_cast<long>(x->types.count);
    if (n == 0) {
        *ac = 0;
        return 0;
    }
    // The caller's array is used if it has room for n atoms. Otherwise a new block is handed out;
    // no pointer to it is kept here, so it belongs to the caller.
    if (!*av || *ac < n) {
        *av = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom) * static_cast<size_t>(n)));
        if (!*av)
            return -4;
    }
    filetypelist_gettypes(&x->types, n, *av);
    *ac = n;
    return 0;
}

t_kiv_err set_depth(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    const t_atom_long depth = ac > 0 && av ? atom_getlong(av) : -1;
    if (depth >= 0 && depth != x->depth) {
        x->depth = depth;
        populate_if_auto(x);
    }
    return 0;
}

// A 0/1 flag that populates when it changes (turning autopopulate on populates).
template <char t_chooser::*Field>
t_kiv_err set_flag(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    // Turning autopopulate off is a change too, but populate_if_auto then reads the new 0 and does
    // nothing.
    if (store_flag(x->*Field, ac, av))
        populate_if_auto(x);
    return 0;
}

t_kiv_err set_filtertext(t_chooser* x, void*, t_atom_long ac, atom* av)
{
    symbol* text = ac > 0 && av ? atom_getsym(av) : gensym("");
    if (text != x->filtertext) {
        x->filtertext = text;
        populate_if_auto(x);
    }
    return 0;
}

// The file database is main-thread only: a fill from it asked elsewhere is done there.
void populate_deferred(t_chooser* x, symbol*, short ac, atom* av)
{
    populate(x, ac > 0 && av && atom_getlong(av) != 0);
}

}  // namespace

// A name must pass both the type list and the filter text; an empty one of either lets it through.
// One character is compared with the start of the name, a longer text is found anywhere, with case
// counting: "k" passes "kick.wav" but not "snare_k.wav", while "nare" passes the latter.
bool passes_filters(const t_chooser* x, const char* name, t_fourcc type)
{
    if (x->types.count > 0 && !filetypelist_file_matches(&x->types, name, type, nullptr))
        return false;
    if (is_empty(x->filtertext))
        return true;
    const char* f = x->filtertext->name;
    if (f[1] == 0)
        return name[0] == f[0];
    return std::strstr(name, f) != nullptr;
}

// A collection or file kind takes precedence over the prefix folder. Off the main thread such a
// fill is queued with its announce flag and nothing is changed yet. A folder scan runs on the
// calling thread.
void populate(t_chooser* x, bool announce)
{
    t_atom_long count = 0;
    const bool from_database = !is_empty(x->collection) || !is_empty(x->filekind);
    if (from_database && !systhread_ismainthread()) {
        atom a;
        atom_setlong(&a, announce ? 1 : 0);
        defer_low(x, as_method(&populate_deferred), nullptr, 1, &a);
        return;
    }
    if (!from_database) {
        clear_items(x);
        schedule_update(x);
        // Without a prefix the list has been emptied and the view's update scheduled, but no count
        // is announced.
        if (!x->prefixpath)
            return;
        count = scan_folder(x, x->prefix->name, 0, x->prefixpath);
    } else {
        count = database_fill(x);
    }
    if (announce) {
        atom a;
        atom_setlong(&a, count);
        outlet_anything(x->outlets[5], gensym("populate"), 1, &a);
    }
}

std::string full_path(const t_chooser* x, const Item& item)
{
    char out[MAX_PATH_CHARS];
    if (path_topathname(item.path ? item.path : x->prefixpath, item.text.c_str(), out) != 0)
        return item.text;
    return out;
}

// Splits an item into a selector and at most one argument. For kick.wav in a prefix folder, mode 0
// gives the full path as selector, mode 1 the folder as selector and kick.wav as argument, mode 2
// the bare name, as when there is no prefix. arg is written in mode 1 alone, so read it when argc
// is 1.
void output_form(const t_chooser* x, const Item* item, symbol** selector, atom* arg, short* argc)
{
    *argc = 0;
    if (!item) {
        *selector = gensym("");
        return;
    }
    if (!x->prefixpath || x->prefix_mode == 2) {
        *selector = gensym(item->text.c_str());
        return;
    }
    if (x->prefix_mode == 0) {
        *selector = gensym(full_path(x, *item).c_str());
        return;
    }
    char folder[MAX_PATH_CHARS];
    if (path_topathname(item->path ? item->path : x->prefixpath, "", folder) != 0)
        folder[0] = 0;
    *selector = gensym(folder);
    atom_setsym(arg, gensym(item->text.c_str()));
    *argc = 1;
}

// Must run before the saved attributes are applied. Empty symbols stand for "not set", because the
// setters compare symbols by pointer.
void files_init(t_chooser* x)
{
    x->autopopulate = 0;
    x->prefix = gensym("");
    x->prefixpath = 0;
    x->prefix_mode = 0;
    x->collection = gensym("");
    x->filekind = gensym("");
    x->depth = 0;
    x->showdotfiles = 0;
    x->factorycontent = 0;
    x->filtertext = gensym("");
    x->types.count = 0;
}

void add_file_attributes(kivclass* c)
{
    const method none = nullptr;
    const AttrSpec specs[] = {
        {"autopopulate", "char", offsetof(t_chooser, autopopulate), none, as_method(&set_flag<&t_chooser::autopopulate>),
         " Auto-Populate", "Files", "onoff", false},
        {"prefix_mode", "long", offsetof(t_chooser, prefix_mode), none, as_method(&set_prefix_mode), "Prefix Mode",
         "Files", "enumindex", false},
        {"prefix", "symbol", offsetof(t_chooser, prefix), none, as_method(&set_prefix), "Prefix or Folder", "Files",
         "filefolder", false},
        {"collection", "symbol", offsetof(t_chooser, collection), as_method(&get_collection),
         as_method(&set_collection), "Collection Name", "Files", "enum", false},
        {"types", "atom", 0, as_method(&get_types), as_method(&set_types), "File Types", "Files", "text_large", false},
        {"filekind", "symbol", offsetof(t_chooser, filekind), none, as_method(&set_filekind), "File Kind", "Files",
         "enum", false},
        {"depth", "long", offsetof(t_chooser, depth), none, as_method(&set_depth), "Folder Depth", "Files", nullptr,
         false},
        {"showdotfiles", "char", offsetof(t_chooser, showdotfiles), none,
         as_method(&set_flag<&t_chooser::showdotfiles>), "Show Dot Files", "Files", "onoff", false},
        {"factorycontent", "char", offsetof(t_chooser, factorycontent), none,
         as_method(&set_flag<&t_chooser::factorycontent>), "Include Factory Content", "Files", "onoff", false},
        {"filtertext", "symbol", offsetof(t_chooser, filtertext), none, as_method(&set_filtertext), "Filter Text",
         "Files", "text_onesymbol", false},
    };
    for (const AttrSpec& a : specs)
        add_attr(c, a);
    // The position of a word is the mode number: 0, 1 and 2, as output_form tests them.
    class_attr_addattr_parse(c, "prefix_mode", "enumvals", gensym("symbol"), 0, "Concatenate Prepend Ignore");
    // The menus of kinds and collections are filled when they are first needed.
    class_attr_addattr_parse(c, "filekind", "enumvals", gensym("atom"), 0, "\"\"");
    class_attr_addattr_parse(c, "collection", "enumvals", gensym("atom"), 0, "\"\"");
}

}  // namespace kiv::controls::chooser
