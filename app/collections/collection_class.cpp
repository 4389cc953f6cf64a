// The collection classes: a collection (name, type and read-only contents), a list of
// collections, and the manager that tells clients of changes; and their dictionary forms.
#include "collections/collection.h"

#include <cstring>
#include <string>
#include <vector>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/fileformat.h"
#include "kiv/json.h"
#include "kiv/registry.h"
#include "kiv/string.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"

namespace {

// Defines the object classes behind file collections and converts collections to and from
// dictionaries. collection_fromdictionary reads name, type and contents, and collection_new copies
// the items it accepts; a dictionary inside a container leads back to collection_fromdictionary,
// so nested collections are built by recursion. The way back goes through coll_contents_atoms,
// which copies items and turns inner collections into dictionaries. Lookup by name and the listing
// of names share one depth-first walk that joins names with "/". collection_initclass has to run
// first, as new collections and lists need the class pointers it sets.
kivclass* s_collection_class = nullptr;
kivclass* s_collectionlist_class = nullptr;
kivclass* s_collectionmanager_class = nullptr;
// Set last in collection_initclass, so a non-null value also means that the three classes are
// registered.
object* s_collection_manager = nullptr;

// Drops the function's signature, so whoever calls through the result must pass the arguments of
// the original function.
template <typename F>
method coll_method(F* f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

symbol* coll_sym(const char* s)
{
    return gensym(s);
}

// Tests for the exact class name; comparing pointers is enough because gensym gives one symbol per
// spelling. Null is of no class.
bool coll_is_a(object* o, const char* classname)
{
    return o && object_classname(o) == coll_sym(classname);
}

// Takes over the object in the atom: it goes into the list with its block, or is freed when there
// is no memory for the block, so callers must not free it afterwards.
void coll_append_item(t_linklist* list, const atom& a)
{
    auto* item = reinterpret_cast<atom*>(sysmem_newptr(sizeof(atom)));
    if (!item) {
        if (atom_gettype(&a) == atomtype_object)
            object_free(atom_getobj(&a));
        return;
    }
    *item = a;
    linklist_append(list, item);
}

// One contents item, or false when the atom is left out.
bool coll_make_item(long type, const atom& in, atom* out)
{
    switch (atom_gettype(&in)) {
    case atomtype_long:
    case atomtype_float:
    case atomtype_symbol:
        *out = in;
        return true;
    case atomtype_object: {
        auto* o = static_cast<object*>(atom_getobj(&in));
        // The item gets a clone, so the collection does not depend on the caller's string.
        if (coll_is_a(o, "string")) {
            void* copy = object_clone(o);
            if (!copy)
                return false;
            atom_setobj(out, copy);
            return true;
        }
        // The dictionary is read and stays with its owner; the item holds a new collection built
        // from it. In a "filelist" or "query" the same dictionary is left out.
        if (type == COLLECTION_TYPE_CONTAINER && coll_is_a(o, "dictionary")) {
            t_collection* inner = collection_fromdictionary(reinterpret_cast<t_dictionary*>(o));
            if (!inner)
                return false;
            atom_setobj(out, inner);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Objects in the result are new copies that the caller has to free or pass on: collection_clone
// frees them, coll_owning_array gives them to an array. An item whose copy fails is skipped, so
// the result can be shorter than the contents.
std::vector<atom> coll_contents_atoms(t_collection* x)
{
    std::vector<atom> out;
    if (!x->contents)
        return out;
    const t_atom_long n = linklist_getsize(x->contents);
    for (t_atom_long i = 0; i < n; ++i) {
        auto* item = static_cast<atom*>(linklist_getindex(x->contents, i));
        if (!item)
            continue;
        // Works on a copy of the atom, so that the object put in below does not replace the stored
        // one.
        atom a = *item;
        if (atom_gettype(item) == atomtype_object) {
            auto* o = static_cast<object*>(atom_getobj(item));
            void* copy = coll_is_a(o, "collection") ? collection_todictionary(reinterpret_cast<t_collection*>(o))
                                               : object_clone(o);
            if (!copy)
                continue;
            atom_setobj(&a, copy);
        }
        out.push_back(a);
    }
    return out;
}

// Takes over the objects in the atoms. The array is flagged to own them, and if no array can be
// made they are freed here, so the caller has nothing to clean up either way.
t_atomarray* coll_owning_array(const std::vector<atom>& av)
{
    t_atomarray* arr = atomarray_new(0, nullptr);
    if (!arr) {
        for (const atom& a : av)
            if (atom_gettype(&a) == atomtype_object)
                object_free(atom_getobj(&a));
        return nullptr;
    }
    atomarray_flags(arr, ATOMARRAY_FLAG_OWNS_OBJECTS);
    atomarray_appendatoms(arr, static_cast<long>(av.size()), av.data());
    return arr;
}

void collection_free(t_collection* x)
{
    if (!x->contents)
        return;
    const t_atom_long n = linklist_getsize(x->contents);
    for (t_atom_long i = 0; i < n; ++i) {
        auto* item = static_cast<atom*>(linklist_getindex(x->contents, i));
        // The list knows its items as plain blocks, so objects inside the atoms have to be freed
        // here, before the block that points to them.
        if (item && atom_gettype(item) == atomtype_object)
            object_free(atom_getobj(item));
        sysmem_freeptr(item);
    }
    // The list now holds pointers to freed blocks, so it has to go without touching its items.
    linklist_chuck(x->contents);
    x->contents = nullptr;
}

symbol* collection_getname(t_collection* x)
{
    return x->name;
}

// Builds a new array of copies at each call; changing it leaves the collection as it is, and the
// caller has to free it.
t_atomarray* collection_getcontents(t_collection* x)
{
    return coll_owning_array(coll_contents_atoms(x));
}

symbol* collection_gettype(t_collection* x)
{
    return collection_typename(x->type);
}

void* collection_clone(t_collection* x)
{
    // Containers and collections of unknown type are not cloned and give null.
    if (x->type != COLLECTION_TYPE_FILELIST && x->type != COLLECTION_TYPE_QUERY)
        return nullptr;
    std::vector<atom> av = coll_contents_atoms(x);
    t_collection* copy = collection_new(x->name, x->type, static_cast<long>(av.size()), av.data());
    // collection_new has made its own copies of these objects, so the first copies are freed here,
    // whether or not the clone was made.
    for (const atom& a : av)
        if (atom_gettype(&a) == atomtype_object)
            object_free(atom_getobj(&a));
    return copy;
}

// Needs no loop like the one in collection_free, since the items are the collections themselves
// rather than blocks around atoms.
void collectionlist_free(t_collectionlist* x)
{
    if (x->collections)
        object_free(x->collections);
    x->collections = nullptr;
}

t_atom_long collectionlist_getsize(t_collectionlist* x)
{
    return linklist_getsize(x->collections);
}

t_collection* collectionlist_getindex(t_collectionlist* x, t_atom_long index)
{
    // The range test covers negative indexes too. A collection found stays in the list, so the
    // caller must not free it.
    if (index < 0 || index >= linklist_getsize(x->collections))
        return nullptr;
    return static_cast<t_collection*>(linklist_getindex(x->collections, index));
}

// Calls visit(collection, path name) for every non-container, depth first; stops when it
// answers true, and answers that collection.
template <typename F>
t_collection* coll_walk_named(t_collection* c, const std::string& path, F& visit)
{
    if (c->type != COLLECTION_TYPE_CONTAINER)
        return visit(c, path) ? c : nullptr;
    // collection_new leaves contents null when it gets no items, so an empty container ends here.
    if (!c->contents)
        return nullptr;
    const t_atom_long n = linklist_getsize(c->contents);
    for (t_atom_long i = 0; i < n; ++i) {
        auto* item = static_cast<atom*>(linklist_getindex(c->contents, i));
        if (!item || atom_gettype(item) != atomtype_object)
            continue;
        auto* inner = static_cast<object*>(atom_getobj(item));
        if (!coll_is_a(inner, "collection"))
            continue;
        auto* child = reinterpret_cast<t_collection*>(inner);
        // The path grows by one name per level: a "filelist" named "Kicks" in the container
        // "Drums" is visited as "Drums/Kicks". The containers themselves are not passed to visit,
        // so they can be neither found nor listed.
        if (t_collection* found = coll_walk_named(child, path + "/" + child->name->name, visit))
            return found;
    }
    return nullptr;
}

template <typename F>
t_collection* coll_walk_list(t_collectionlist* x, F&& visit)
{
    const t_atom_long n = linklist_getsize(x->collections);
    for (t_atom_long i = 0; i < n; ++i) {
        auto* c = static_cast<t_collection*>(linklist_getindex(x->collections, i));
        if (c)
            if (t_collection* found = coll_walk_named(c, c->name->name, visit))
                return found;
    }
    return nullptr;
}

}  // namespace

extern "C" {

// The first match in walk order wins. "Kicks" alone does not find "Drums/Kicks"; the full path
// name is needed.
t_collection* collectionlist_getnamed(t_collectionlist* x, symbol* name)
{
    if (!name)
        return nullptr;
    // A top-level collection matches by its name, one inside containers by its path name.
    return coll_walk_list(x, [name](t_collection* c, const std::string& path) {
        return path.find('/') == std::string::npos ? c->name == name : path == name->name;
    });
}

t_dictionary* collectionlist_todictionary(t_collectionlist* x)
{
    const t_atom_long n = linklist_getsize(x->collections);
    // An empty list gives null rather than an empty array, in line with
    // collectionlist_fromdictionary, which refuses an empty array.
    if (n <= 0)
        return nullptr;
    std::vector<atom> av;
    for (t_atom_long i = 0; i < n; ++i)
        if (auto* c = static_cast<t_collection*>(linklist_getindex(x->collections, i)))
            if (t_dictionary* d = collection_todictionary(c)) {
                atom a;
                atom_setobj(&a, d);
                av.push_back(a);
            }
    t_dictionary* d = dictionary_new();
    if (d)
        dictionary_appendatoms(d, coll_sym("collections"), static_cast<long>(av.size()), av.data());
    return d;
}

t_kiv_err collectionlist_write(t_collectionlist* x, const char* filename, short path)
{
    // The dictionary serves just this write and is freed whether or not the write succeeds. An
    // empty list gives -1 and no file is written.
    t_dictionary* d = collectionlist_todictionary(x);
    if (!d)
        return -1;
    const t_kiv_err err = dictionary_write(d, filename, path);
    object_free(d);
    return err;
}

t_kiv_err collectionlist_getnames(t_collectionlist* x, long* count, symbol*** names)
{
    if (!count || !names)
        return 0;
    std::vector<symbol*> found;
    // The visitor answers false each time, so the walk does not stop early and reaches every
    // non-container.
    coll_walk_list(x, [&found](t_collection*, const std::string& path) {
        found.push_back(gensym(path.c_str()));
        return false;
    });
    *count = 0;
    *names = nullptr;
    if (found.empty())
        return 0;
    *names = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<long>(found.size() * sizeof(symbol*))));
    // Lack of memory also answers 0, as an empty list does, so callers have to look at the count
    // or the pointer rather than the result.
    if (!*names)
        return 0;
    std::memcpy(*names, found.data(), found.size() * sizeof(symbol*));
    *count = static_cast<long>(found.size());
    return 0;
}

}  // extern "C"

namespace {

// "todictionary" answers through its pointer argument, as the kernel expects of that selector.
t_dictionary* collectionlist_todictionary_method(t_collectionlist* x, t_dictionary** out)
{
    t_dictionary* d = collectionlist_todictionary(x);
    // The returned dictionary and the one stored in the argument are the same object, to be freed
    // once.
    if (out)
        *out = d;
    return d;
}

kivclass* coll_make_class(const char* name, method mnew, method mfree, long size)
{
    kivclass* c = class_new(name, mnew, mfree, size, nullptr, atomtype_cant, 0);
    return c;
}

// A class that is refused is freed here, so after false the caller must drop its pointer.
// collection_initclass then returns with the static pointer still null, and a later call can try
// again.
bool coll_register_nobox(kivclass* c)
{
    if (class_register(coll_sym("nobox"), c) == 0)
        return true;
    class_free(c);
    return false;
}

}  // namespace

extern "C" {

t_collection* collection_new(symbol* name, long type, long ac, atom* av)
{
    if (!name || !*name->name || !s_collection_class)
        return nullptr;
    auto* x = static_cast<t_collection*>(object_alloc(s_collection_class));
    if (!x)
        return nullptr;
    x->name = name;
    x->type = type;
    x->contents = nullptr;
    // Contents stay null when no items are given, but become an empty list when none of the given
    // items is accepted; the readers in this code handle both.
    if (ac > 0 && av) {
        x->contents = linklist_new();
        if (x->contents) {
            // The items are raw memory blocks, not objects, and the list has to be told so.
            linklist_flags(x->contents, LINKLIST_FLAG_DATA);
            for (long i = 0; i < ac; ++i) {
                atom item;
                if (coll_make_item(type, av[i], &item))
                    coll_append_item(x->contents, item);
            }
            // Has to follow the loop, which still appends to the list.
            linklist_readonly(x->contents, 1);
        }
    }
    return x;
}

t_collectionlist* collectionlist_new(void)
{
    if (!s_collectionlist_class)
        return nullptr;
    auto* x = static_cast<t_collectionlist*>(object_alloc(s_collectionlist_class));
    if (!x)
        return nullptr;
    x->collections = linklist_new();
    return x;
}

// Values that are not one of the three types, such as 3, give "unknown". collection_fromdictionary
// holds the reverse mapping, so a new type has to be added in both places.
symbol* collection_typename(long type)
{
    switch (type) {
    case COLLECTION_TYPE_CONTAINER:
        return coll_sym("container");
    case COLLECTION_TYPE_FILELIST:
        return coll_sym("filelist");
    case COLLECTION_TYPE_QUERY:
        return coll_sym("query");
    default:
        return coll_sym("unknown");
    }
}

t_collection* collection_fromdictionary(t_dictionary* d)
{
    symbol* name = nullptr;
    // The "contents" key must be present, though it may hold nothing.
    if (!d || dictionary_getsym(d, coll_sym("name"), &name) != 0 || !dictionary_hasentry(d, coll_sym("contents")))
        return nullptr;
    symbol* type = nullptr;
    dictionary_getsym(d, coll_sym("type"), &type);
    // A missing or unfamiliar type name does not stop the reading: the collection is made with the
    // unknown type.
    long kind = COLLECTION_TYPE_UNKNOWN;
    if (type == coll_sym("container"))
        kind = COLLECTION_TYPE_CONTAINER;
    else if (type == coll_sym("filelist"))
        kind = COLLECTION_TYPE_FILELIST;
    else if (type == coll_sym("query"))
        kind = COLLECTION_TYPE_QUERY;
    long ac = 0;
    atom* av = nullptr;
    dictionary_getatoms(d, coll_sym("contents"), &ac, &av);
    // The atoms still belong to the dictionary; collection_new copies what it keeps and refuses an
    // empty name.
    return collection_new(name, kind, ac, av);
}

t_collectionlist* collectionlist_fromdictionary(t_dictionary* d)
{
    long ac = 0;
    atom* av = nullptr;
    if (!d || !dictionary_entryisatomarray(d, coll_sym("collections")) ||
        dictionary_getatoms(d, coll_sym("collections"), &ac, &av) != 0 || ac <= 0)
        return nullptr;
    t_collectionlist* x = collectionlist_new();
    if (!x)
        return nullptr;
    for (long i = 0; i < ac; ++i) {
        // Elements that are not dictionaries, or that give no collection, are skipped. A list made
        // from a non-empty array can therefore turn out empty.
        if (atom_gettype(av + i) != atomtype_object || !coll_is_a(static_cast<object*>(atom_getobj(av + i)), "dictionary"))
            continue;
        if (t_collection* c = collection_fromdictionary(static_cast<t_dictionary*>(atom_getobj(av + i))))
            linklist_append(x->collections, c);
    }
    return x;
}

t_dictionary* collection_todictionary(t_collection* x)
{
    if (!x)
        return nullptr;
    t_dictionary* d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendsym(d, coll_sym("name"), x->name);
    dictionary_appendsym(d, coll_sym("type"), collection_typename(x->type));
    // The copied objects pass to the dictionary with the append below, so they are not freed here
    // as they are in collection_clone.
    const std::vector<atom> av = coll_contents_atoms(x);
    dictionary_appendatoms(d, coll_sym("contents"), static_cast<long>(av.size()), av.data());
    return d;
}

object* collection_manager(void)
{
    return s_collection_manager;
}

void collection_initclass(void)
{
    // The type of collection files, which the application's start-up files would define.
    if (fileformat_suffixtotype(coll_sym(".kivcoll")) == 0)
        fileformat_add(coll_sym(".kivcoll"), coll_sym("mQur"), 0, coll_sym("Kiv collection"), nullptr);
    if (s_collection_manager)
        return;
    // Each class has its own test, so a call after a failed registration goes on with the classes
    // still to be made. After collection_shutdown the classes are all there and just the manager
    // is made again.
    if (!s_collection_class) {
        kivclass* c = coll_make_class("collection", coll_method(&collection_new), coll_method(&collection_free),
                                 sizeof(t_collection));
        class_addmethod(c, coll_method(&collection_getname), "getname", atomtype_cant, 0);
        class_addmethod(c, coll_method(&collection_getcontents), "getcontents", atomtype_cant, 0);
        class_addmethod(c, coll_method(&collection_gettype), "gettype", atomtype_cant, 0);
        class_addmethod(c, coll_method(&collection_clone), "object_clone", atomtype_cant, 0);
        if (!coll_register_nobox(c))
            return;
        s_collection_class = c;
    }
    if (!s_collectionlist_class) {
        kivclass* c = coll_make_class("collectionlist", coll_method(&collectionlist_new), coll_method(&collectionlist_free),
                                 sizeof(t_collectionlist));
        class_addmethod(c, coll_method(&collectionlist_getsize), "getsize", atomtype_cant, 0);
        class_addmethod(c, coll_method(&collectionlist_getindex), "getindex", atomtype_cant, 0);
        class_addmethod(c, coll_method(&collectionlist_getnamed), "getnamed", atomtype_cant, 0);
        class_addmethod(c, coll_method(&collectionlist_write), "write", atomtype_cant, 0);
        class_addmethod(c, coll_method(&collectionlist_todictionary_method), "todictionary", atomtype_cant, 0);
        class_addmethod(c, coll_method(&collectionlist_getnames), "getnames", atomtype_cant, 0);
        if (!coll_register_nobox(c))
            return;
        s_collectionlist_class = c;
    }
    if (!s_collectionmanager_class) {
        kivclass* c = coll_make_class("collectionmanager", nullptr, nullptr, sizeof(object));
        if (!coll_register_nobox(c))
            return;
        s_collectionmanager_class = c;
    }
    auto* manager = static_cast<object*>(object_alloc(s_collectionmanager_class));
    if (!manager)
        return;
    object_register(coll_sym("nobox"), symbol_unique(), manager);
    // Binding the manager to this symbol is what lets clients find it by name; the unique symbol
    // used for registering is not kept.
    coll_sym("##collectionmanager##")->binding = manager;
    s_collection_manager = manager;
    // Just makes sure that these symbols exist; the results are not used.
    for (const char* s : {"contents", "collection", "collections", "collectionlist", "container", "filelist", "query",
                          "unknown"})
        gensym(s);
}

void collection_shutdown(void)
{
    if (!s_collection_manager)
        return;
    // The binding is cleared before the manager is freed, so the symbol does not point to a dead
    // object, and is left alone if something else has been bound there since. The classes stay
    // registered.
    if (coll_sym("##collectionmanager##")->binding == s_collection_manager)
        coll_sym("##collectionmanager##")->binding = nullptr;
    object_free(s_collection_manager);
    s_collection_manager = nullptr;
}

}  // extern "C"
