// The dependency cache a top-level patcher writes when it is saved: every file of its
// dependency list with the folder it was found in, and the add-on externals it uses.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "classes/method_call.h"
#include "files/fileref_internal.h"
#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/attr.h"
#include "kiv/class.h"
#include "kiv/fileref.h"
#include "kiv/jpatcher_dependencies.h"
#include "kiv/jpatcher_hooks.h"
#include "kiv/jtree.h"
#include "kiv/obex.h"
#include "kiv/object.h"
#include "kiv/path.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace kiv::editor {
namespace {

using kiv::files::fourcc;

constexpr t_fourcc kExternal = fourcc("iLaX");
constexpr t_atom_ulong kWrapperClass = 0x8000000;

// Compares without regard to case, so "Q52:/x" matches; sizeof counts the terminator, hence the
// subtraction that leaves five characters to compare.
bool starts_with_q52(const std::string& s)
{
    static const char prefix[] = "q52:/";
    if (s.size() < sizeof prefix - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof prefix; ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

// The folder relative to the folder the patcher is saved into; empty when it cannot be formed.
std::string relative_to(short folder, short savedinto)
{
    char a[MAX_PATH_CHARS] = "";
    char b[MAX_PATH_CHARS] = "";
    if (path_toabsolutesystempath(folder, "", a) != 0 || path_toabsolutesystempath(savedinto, "", b) != 0)
        return {};
    // Works on the text of the paths alone, without touching the disk: /a/b/c against /a/d gives
    // ../b/c, and paths with different roots give an empty result.
    return std::filesystem::path(a).lexically_normal().lexically_relative(std::filesystem::path(b).lexically_normal());
}

t_dictionary* cache_entry(const t_dependency* dep, short savedinto)
{
    t_dictionary* e = dictionary_new();
    dictionary_appendsym(e, gensym("name"), dep->name);
    char full[MAX_PATH_CHARS] = "";
    char boot[MAX_PATH_CHARS] = "";
    // Only a negative folder id is turned into a path; when the id is not negative or a conversion
    // fails, the entry still gets its name and type.
    if (dep->path < 0 && path_topathname(dep->path, "", full) == 0 &&
        path_nameconform(full, boot, PATH_STYLE_DEFAULT, PATH_TYPE_DATABASE) == 0 && *boot) {
        dictionary_appendstring(e, gensym("bootpath"), boot);
        if (savedinto && !starts_with_q52(boot)) {
            const std::string rel = relative_to(dep->path, savedinto);
            if (!rel.empty())
                dictionary_appendstring(e, gensym("patcherrelativepath"), rel.c_str());
        }
    }
    symbol* type = nullptr;
    fileformat_filetypetosym(dep->type, &type);
    dictionary_appendsym(e, gensym("type"), type ? type : gensym(""));
    if (!(dep->flags & (DEPENDENCY_FLAG_EXPLICIT | DEPENDENCY_FLAG_FROMONLYFOLDER)))
        dictionary_appendlong(e, gensym("implicit"), 1);
    return e;
}

// Keeps the first dictionary stored under a name.
void store_once(t_hashtab* table, symbol* name, t_dictionary* d)
{
    // Takes over d: it is either stored or freed here, so the caller must not touch it afterwards.
    void* there = nullptr;
    if (hashtab_lookup(table, name, &there) == 0 && there) {
        object_free(d);
        return;
    }
    hashtab_store(table, name, d);
}

t_atom_long collect_external(void* table, void* target)
{
    if (target)
        jpatcher_unique3rdpartyexternslist(static_cast<t_hashtab*>(table), static_cast<object*>(target));
    return 0;
}

// Off only when the application's "savedependencies" setting says so.
bool save_dependency_paths()
{
    auto* app = static_cast<object*>(gensym("kiv")->binding);
    // The attribute is looked up before it is read, because a missing one must count as on rather
    // than as 0.
    return !app || !object_attr_get(app, gensym("savedependencies")) ||
           object_attr_getlong(app, gensym("savedependencies")) != 0;
}

void hook_append(t_jpatcher* x, t_dictionary* d)
{
    jpatcher_savedependencies(x, d);
    // The dependency list is saved either way; the cache is added only for a patcher with a save
    // folder, from which the relative paths are measured.
    if (x->savepath && save_dependency_paths())
        jpatcher_doappenddependencycachetodictionary(x, d, 1);
}

void hook_restore(t_jpatcher* x, t_dictionary* d)
{
    jpatcher_restoredependencies(x, d);
}

void patcher_updatedependencies(t_jpatcher* x)
{
    void* editor = nullptr;
    if (object_obex_lookup(x, gensym("dependencies_editor"), &editor) == 0 && editor)
        object_method(editor, gensym("updatedependencies"));
}

}  // namespace
}  // namespace kiv::editor

using namespace kiv::editor;

extern "C" {

t_atom_long jpatcher_unique3rdpartyexternslist(t_hashtab* table, object* o)
{
    kivclass* c = o ? object_class(o) : nullptr;
    if (!c || !table)
        return 0;
    symbol* name = object_classname(o);
    // A wrapper is recorded as the class it wraps, if that class is found among the boxes;
    // otherwise the wrapper's own name and path decide.
    if (c->flags & kWrapperClass) {
        symbol* client = object_attr_getsym(o, gensym("clientclassname"));
        if (kivclass* inner = client ? class_findbyname(gensym("box"), client) : nullptr) {
            c = inner;
            name = client;
        }
    }
    if (!name || class_getpath(c) == 0)
        return 0;
    void* there = nullptr;
    if (hashtab_lookup(table, name, &there) == 0 && there)
        return 0;
    char file[MAX_FILENAME_CHARS];
    // The table maps a class name to a file name, so foo maps to foo.qvo, and the first object of
    // a class settles the entry.
    std::snprintf(file, sizeof file, "%s.%s", name->name, "qvo");
    hashtab_store(table, name, gensym(file));
    return 0;
}

// Gathers entries in a table keyed by file name, then writes them sorted as the dependency_cache
// array of d. Nothing is written for a patcher that is not its own top patcher; a nonzero filter
// drops some of the dependencies that are not explicit.
void* jpatcher_doappenddependencycachetodictionary(t_jpatcher* p, t_dictionary* d, t_atom_long filter)
{
    if (!p || !d || jpatcher_gettoppatcher(p) != p)
        return nullptr;
    t_hashtab* table = hashtab_new(0);
    // The table only borrows the entries; they outlive it and pass to the array below.
    hashtab_flags(table, HASHTAB_FLAG_REFERENCE);
    object* list = jpatcher_getdependencylist(p);
    for (t_atom_long i = 0, n = dependencylist_getsize(list); i < n; ++i) {
        const t_dependency* dep = dependencylist_getindex(list, i);
        if (!dep || !dep->name || dep->path == 0)
            continue;
        // With the filter on, an external or a file of type 0 is kept only if it is marked
        // explicit; externals found by walking the boxes are added further down instead.
        if (filter && !(dep->flags & DEPENDENCY_FLAG_EXPLICIT) && (dep->type == 0 || dep->type == kExternal))
            continue;
        store_once(table, dep->name, cache_entry(dep, p->savepath));
    }
    if (p->classnamespace == gensym("box")) {
        t_hashtab* externals = hashtab_new(0);
        // The values here are symbols, not objects, so freeing the table must leave them alone.
        hashtab_flags(externals, HASHTAB_FLAG_DATA);
        jpatcher_iterate(p, &collect_external, externals, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_BOXNAMESPACE,
                         nullptr);
        t_atom_long count = 0;
        symbol** keys = nullptr;
        hashtab_getkeys(externals, &count, &keys);
        for (t_atom_long i = 0; i < count; ++i) {
            void* file = nullptr;
            hashtab_lookup(externals, keys[i], &file);
            auto* filename = static_cast<symbol*>(file);
            t_dictionary* e = dictionary_new();
            dictionary_appendsym(e, gensym("name"), filename);
            dictionary_appendsym(e, gensym("type"), gensym("iLaX"));
            // The listed files were stored first, so a dependency already present under this file
            // name keeps its entry, folder included, and this one is freed.
            store_once(table, filename, e);
        }
        if (keys)
            sysmem_freeptr(keys);
        object_free(externals);
    }
    t_atom_long count = 0;
    symbol** names = nullptr;
    hashtab_getkeys(table, &count, &names);
    // Hash order is arbitrary; sorting by name makes the same set of dependencies come out in the
    // same order at each save.
    if (count > 0)
        symbolarray_sort(static_cast<long>(count), names);
    t_atomarray* arr = atomarray_new(0, nullptr);
    // The array owns the entries it is given, which is why the table can be freed before the array
    // is handed to d.
    atomarray_flags(arr, ATOMARRAY_FLAG_OWNS_OBJECTS);
    for (t_atom_long i = 0; i < count; ++i) {
        void* e = nullptr;
        hashtab_lookup(table, names[i], &e);
        atom a;
        atom_setobj(&a, e);
        atomarray_appendatom(arr, &a);
    }
    if (names)
        sysmem_freeptr(names);
    object_free(table);
    dictionary_appendatomarray(d, gensym("dependency_cache"), reinterpret_cast<object*>(arr));
    return nullptr;
}

void jpatcher_register_dependencies(kivclass* c)
{
    using kiv::objects::as_method;
    if (!c)
        return;
    class_addmethod(c, as_method(&jpatcher_dependency), "dependency", atomtype_gimme, 0);
    class_addmethod(c, as_method(&patcher_updatedependencies), "updatedependencies", 0);
    class_addmethod(c, as_method(&jpatcher_getdependencylist), "getdependencylist", atomtype_cant, 0);
    class_addmethod(c, as_method(&jpatcher_cleardependencylist), "cleardependencylist", 0);
    // The current hooks are copied and only two of them replaced, because a whole struct is handed
    // back; starting from an empty one would pass the other hooks on as null.
    t_jpatcher_hooks h = *jpatcher_hooks();
    h.dependencies_appendtodictionary = &hook_append;
    h.dependencies_restorefromdictionary = &hook_restore;
    jpatcher_sethooks(&h);
}

}  // extern "C"
