// Listing a named sub-folder across the enabled packages, the path caches those listings fill,
// and the "packages" object that answers "getsubpaths".
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/path.h"
#include "kiv/pathlist.h"
#include "kiv/post.h"
#include "kiv/symbol.h"
#include "packages/packages_state.h"

namespace kiv::app::packages {

namespace {

// Finds the folders of a given name, such as "externals", in the enabled packages and remembers
// which package each one came from. packages_createsubpathlist walks the table and fills
// path_package and package_paths on the way; packages_getsubpathcontents and the "getsubpaths"
// message work from the list it returns. The two maps must stay in step: cache writes both, and
// uncache_paths clears both while taking the folders off the search path. The lists hold folder
// ids cast to pointers, written by append_once and read back by path_of.
void cache(symbol* package, short folder)
{
    State& s = state();
    s.path_package[folder] = package;
    auto& paths = s.package_paths[package];
    if (std::find(paths.begin(), paths.end(), folder) == paths.end())
        paths.push_back(folder);
}

void cache_recursively(symbol* package, short folder, int depth)
{
    cache(package, folder);
    // Counting starts at 0, so a folder at depth 16 is still cached but its own sub-folders are
    // not read.
    if (depth >= kMaxDepth)
        return;
    each_item(folder, 0, 0, [&](const char* name, uint32_t type) {
        short inner = 0;
        // An inner folder already in path_package is not entered again. This ends cycles and
        // leaves the folder with the package that claimed it first.
        if (type == FILEFORMAT_FOLDER_TYPE && !path_folder_filtered_by_name(name) &&
            path_getpath(folder, name, &inner) == 0 && inner && !state().path_package.count(inner))
            cache_recursively(package, inner, depth + 1);
        return true;
    });
}

void append_once(t_linklist* list, short folder)
{
    // Widening through intptr_t keeps the sign, so a negative id such as -3 comes back as -3 from
    // path_of.
    void* item = reinterpret_cast<void*>(static_cast<intptr_t>(folder));
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        if (linklist_getindex(list, i) == item)
            return;
    linklist_append(list, item);
}

// Orders records by the first letter of their file name only, ignoring case. "Alpha.js" and
// "apple.js" both give 97, and 97 <= 97 answers 1, so equal letters count as already in order.
struct FirstLetterOrder {
    static int letter(void* e)
    {
        atom v;
        dictionary_entry_getvalue(static_cast<t_dictionary_entry*>(e), &v);
        const char* file = text_entry(reinterpret_cast<t_dictionary*>(atom_getobj(&v)), "filename");
        // tolower is undefined for negative values, which a plain char can hold for bytes above
        // 127, hence the cast. A missing file name counts as 0 and sorts first.
        return std::tolower(static_cast<unsigned char>(file ? file[0] : 0));
    }
    static t_atom_long stays_in_front(void* a, void* b) { return letter(a) <= letter(b) ? 1 : 0; }
};

// The named folder inside the folder, when there is one.
bool sub_folder(short folder, const char* name, short& out)
{
    out = 0;
    return folder && path_getpath(folder, name, &out) == 0 && out;
}

// The untranslated folder of a translated package, or 0.
short base_of(t_dictionary* info)
{
    return static_cast<short>(long_entry(info, "basevol", 0));
}

short path_of(void* item)
{
    return static_cast<short>(reinterpret_cast<intptr_t>(item));
}

// "getsubpaths" name [path]: the listed folders' full names in an atom array.
t_kiv_err packages_getsubpaths(object*, symbol*, long ac, atom* av, atom* rv)
{
    if (ac < 1 || atom_gettype(av) != atomtype_symbol)
        return -1;
    const auto extra = static_cast<short>(ac > 1 ? atom_getlong(av + 1) : 0);
    t_linklist* list = packages_createsubpathlist(atom_getsym(av)->name, extra);
    const t_atom_long n = linklist_getsize(list);
    // rv is set only when folders were found; for an empty list it stays as the caller passed it.
    if (n > 0) {
        auto* names = static_cast<t_atomarray*>(object_new(gensym("nobox"), gensym("atomarray")));
        for (t_atom_long i = 0; names && i < n; ++i) {
            char full[MAX_PATH_CHARS];
            // A folder without a full name is left out, so the array can be shorter than the list.
            if (path_topathname(path_of(linklist_getindex(list, i)), "", full) != 0)
                continue;
            atom a;
            atom_setsym(&a, gensym(full));
            atomarray_appendatom(names, &a);
        }
        if (names)
            atom_setobj(rv, names);
    }
    object_free(list);
    return 0;
}

// Declared ahead because packages_new allocates from the class while the class names packages_new
// as its constructor.
kivclass* packages_class();

object* packages_new()
{
    return static_cast<object*>(object_alloc(packages_class()));
}

kivclass* packages_class()
{
    // The static runs the lambda on the first call only, so the class is registered once and later
    // calls return the same pointer.
    static kivclass* const c = [] {
        kivclass* k = class_new("packages", reinterpret_cast<method>(reinterpret_cast<void (*)()>(&packages_new)),
                                nullptr, sizeof(object), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(reinterpret_cast<void (*)()>(&packages_getsubpaths)),
                        "getsubpaths", atomtype_gimmeback, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

}  // namespace

void make_packages_object()
{
    State& s = state();
    if (!s.packages_object)
        s.packages_object = packages_new();
}

void uncache_paths(symbol* package)
{
    State& s = state();
    const auto found = s.package_paths.find(package);
    if (found == s.package_paths.end())
        return;
    for (short folder : found->second) {
        path_remove(&g_path_pathlist_search, folder, 0);
        s.path_package.erase(folder);
    }
    // The entry goes last because the loop above reads the vector stored in it.
    s.package_paths.erase(found);
}

}  // namespace kiv::app::packages

using namespace kiv::app::packages;

extern "C" {

const char* const* packages_getsearchpaths(void)
{
    // The closing null stops the loop in add_search_paths, so new names must go before it. The
    // order here is also the order in which folders are offered to the search path.
    static constexpr const char* names[] = {
        "devices",   "examples",   "extensions", "externals", "patchers", "help",         "interfaces", "java-classes",
        "jsextensions", "jsui",    "media",      "misc",      "docs",     "lessons",      "clippings",  "javascript",
        "code",      "extras",     "tours",      "object-icons", "ad",    nullptr};
    return names;
}

// The caller frees the returned list. With no name, no table or an inactive module the list comes
// back empty instead of null, so callers can measure and free it as usual.
t_linklist* packages_createsubpathlist(const char* name, short pathorflag)
{
    t_linklist* list = linklist_new();
    linklist_flags(list, LINKLIST_FLAG_DATA);
    State& s = state();
    if (!name || !active() || !s.table)
        return list;
    const bool self = std::strcmp(name, ".") == 0;
    // A negative value is itself a folder id and goes in front. A positive one is only a switch
    // that adds the program's own folder of that name, or the support folder for "."; 0 adds
    // nothing.
    if (pathorflag < 0) {
        append_once(list, pathorflag);
    } else if (pathorflag) {
        short own = 0;
        if (self)
            own = path_getsupportpath();
        else if (path_sysnameinpath(name, &own) != 0)
            own = 0;
        if (own)
            append_once(list, own);
    }
    each_entry(s.table, [&](symbol* key, t_dictionary* info) {
        const short vol = vol_of(info);
        short folder = 0;
        // A missing "enable" entry counts as 1, so only an explicit 0 leaves out a package that
        // has a folder.
        if (!vol || long_entry(info, "enable", 1) == 0)
            return true;
        if (self) {
            folder = vol;
            cache(key, folder);
        } else if (sub_folder(vol, name, folder) || sub_folder(base_of(info), name, folder)) {
            cache_recursively(key, folder, 0);
        } else {
            return true;
        }
        append_once(list, folder);
        return true;
    });
    return list;
}

t_kiv_err packages_getsubpathcontents(const char* name, const char* suffix, short pathorflag, t_linklist** list,
                                      t_dictionary** dict)
{
    t_linklist* folders = packages_createsubpathlist(name, pathorflag);
    t_linklist* names = linklist_new();
    linklist_flags(names, LINKLIST_FLAG_DATA);
    t_dictionary* records = dictionary_new();
    const std::string wanted = suffix ? suffix : "";
    for (t_atom_long i = 0, n = linklist_getsize(folders); i < n; ++i) {
        const short folder = path_of(linklist_getindex(folders, i));
        each_item(folder, 0, 0, [&](const char* file, uint32_t type) {
            // The suffix must include its dot, since it is compared with the text from the last
            // dot on. For "a.b.js" that is ".js", and the base name becomes "a.b".
            const char* dot = std::strrchr(file, '.');
            if (type == FILEFORMAT_FOLDER_TYPE || !dot || wanted != dot)
                return true;
            symbol* base = gensym(std::string(file, static_cast<size_t>(dot - file)).c_str());
            // The first folder in the list wins, so a folder added through pathorflag goes before
            // those of packages.
            if (dictionary_hasentry(records, base)) {
                object_warn(nullptr, "multiple %s files named '%s', only the first one will be used", name,
                            base->name);
                return true;
            }
            t_dictionary* record = dictionary_new();
            dictionary_appendsym(record, gensym("filename"), gensym(file));
            dictionary_appendsym(record, gensym("name"), base);
            dictionary_appendlong(record, gensym("path"), folder);
            dictionary_appenddictionary(records, base, reinterpret_cast<object*>(record));
            linklist_append(names, base);
            return true;
        });
    }
    object_free(folders);
    // Only the records are sorted; names keeps the order in which the files were found.
    dictionary_sortentries(records, &FirstLetterOrder::stays_in_front);
    // A result the caller passes no pointer for is freed here; otherwise the caller takes it over
    // and must free it.
    if (list)
        *list = names;
    else
        object_free(names);
    if (dict)
        *dict = records;
    else
        object_free(records);
    return 0;
}

}  // extern "C"
