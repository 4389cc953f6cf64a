// Where collections come from: the user's "collections" folder, "factory_content.json" in the
// interfaces folder and the packages' "collections" folders; listing their names and
// dictionaries, and finding a collection by name.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "collections/collection.h"
#include "kiv/atom.h"
#include "kiv/fileref.h"
#include "kiv/folders.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "packages/packages.h"

namespace {

// Gathers collections from up to three places and returns them as names, dictionaries or
// collection objects. A place is read in one of two forms: a null file name means a folder with
// one file per collection, while a given file name means one file holding a whole list. Functions
// that take a path read one place; those that take flags visit user, factory and packages in that
// order and use the first kind for the work. Nothing is cached, so each call reads the disk again,
// and callers own the objects and arrays they receive.
constexpr const char* kCollsrcFactoryFile = "factory_content.json";
// Must stay equal to the suffix used when collections are written, or saved files would no longer
// be found.
constexpr const char* kCollsrcSuffix = ".kivcoll";
// A collection file's whole name fits in this many bytes.
constexpr std::size_t kCollsrcFileNameBytes = 512;

// Path 0 stands for the user's folder; 0 when that does not exist.
short collsrc_folder_or_user(short path)
{
    // The result can still be 0, so callers test it before they read anything.
    return path ? path : collection_userfolder();
}

// The collection's name from a folder item: a collection file whose name holds ".kivcoll".
bool collsrc_item_name(uint32_t type, const char* file, std::string* name)
{
    if (type != COLLECTION_FILETYPE)
        return false;
    // The name ends at the first match: "Drums.kivcoll" gives "Drums", and whatever follows the
    // suffix is dropped.
    const char* at = std::strstr(file, kCollsrcSuffix);
    if (!at)
        return false;
    name->assign(file, static_cast<std::size_t>(at - file));
    return true;
}

// Calls visit(type, file name) for every item of the folder.
template <typename F>
void collsrc_each_item(short path, F&& visit)
{
    t_folderstate* folder = path_openfolder(path);
    if (!folder)
        return;
    uint32_t type = 0;
    // One buffer serves the whole walk. A visitor must copy the name or turn it into a symbol,
    // because the next item overwrites it.
    std::vector<char> name(MAX_FILENAME_CHARS);
    while (path_foldernextfile(folder, &type, name.data(), 0))
        visit(type, name.data());
    path_closefolder(folder);
}

// Names come in the order the folder yields them, with no sorting and no removal of repeats.
std::vector<symbol*> collsrc_folder_names(short path)
{
    std::vector<symbol*> out;
    collsrc_each_item(path, [&out](uint32_t type, const char* file) {
        std::string name;
        if (collsrc_item_name(type, file, &name))
            out.push_back(gensym(name.c_str()));
    });
    return out;
}

// Turns the counted array into a vector and frees the array, so callers have nothing to release.
// The flag ok tells a failed read from a place that merely holds no collections; both give an
// empty vector.
std::vector<symbol*> collsrc_names_of(const char* filename, short path, bool* ok)
{
    long n = 0;
    symbol** names = nullptr;
    *ok = collection_getnamesinvol(filename, path, &n, &names) == 0;
    // With a null array the count is taken as 0, which keeps the range empty.
    std::vector<symbol*> out(names, names + (names ? n : 0));
    if (names)
        sysmem_freeptr(names);
    return out;
}

// Callers must test for 0 before passing the result on: the reading functions take path 0 as the
// user's folder and would look for the factory file there.
short collsrc_factory_folder()
{
    short path = 0;
    return path_sysnameinpath("interfaces", &path) == 0 ? path : 0;
}

// The packages' "collections" folders whose own name and whose parent's name can be read.
std::vector<short> collsrc_package_folders()
{
    std::vector<short> out;
    t_linklist* list = packages_createsubpathlist("collections", 0);
    if (!list)
        return out;
    const t_atom_long n = linklist_getsize(list);
    for (t_atom_long i = 0; i < n; ++i) {
        // The list carries path numbers in its pointer slots, so an item is converted back to an
        // integer and never dereferenced.
        const auto path = static_cast<short>(reinterpret_cast<intptr_t>(linklist_getindex(list, i)));
        std::vector<char> name(MAX_FILENAME_CHARS);
        short parent = 0;
        // Only the success of the two calls counts. The first also supplies the parent that the
        // second needs, and the text in the buffer is not used.
        if (path_getname(path, name.data(), &parent) == 0 && path_getname(parent, name.data(), nullptr) == 0)
            out.push_back(path);
    }
    object_free(list);
    return out;
}

// Moves the array's atoms to the end of the result; the partial array is freed.
void collsrc_move_atoms(t_atomarray* from, t_atomarray* to)
{
    if (!from)
        return;
    long ac = 0;
    atom* av = nullptr;
    if (atomarray_getatoms(from, &ac, &av) == 0 && ac > 0)
        atomarray_appendatoms(to, ac, av);
    // The order matters: the atoms are already in the target, so ownership is switched off before
    // the source is cleared and freed. Otherwise the dictionaries the target now holds would be
    // freed with the source.
    atomarray_flags(from, 0);
    atomarray_clear(from);
    object_free(from);
}

// The array is made only when the first name arrives, so it stays null as long as no source has
// given a name.
void collsrc_append_names(t_atomarray** out, const std::vector<symbol*>& names)
{
    for (symbol* s : names) {
        if (!*out)
            *out = atomarray_new(0, nullptr);
        if (!*out)
            return;
        atom a;
        atom_setsym(&a, s);
        atomarray_appendatom(*out, &a);
    }
}

}  // namespace

extern "C" {

// Only looks the folder up and creates nothing, so reading leaves the disk as it was. A result of
// 0 means that one of the two folders is missing.
short collection_userfolder(void)
{
    const short kiv = path_finduserkivfolder();
    short path = 0;
    return kiv && path_getpath(kiv, "collections", &path) == 0 ? path : 0;
}

// On success the caller owns the list and must free it; on failure *list is null, provided list
// itself was given.
t_kiv_err collectionlist_read(const char* filename, short path, t_collectionlist** list)
{
    if (!list)
        return -1;
    *list = nullptr;
    t_dictionary* d = nullptr;
    if (!filename || dictionary_read(filename, path, &d) != 0 || !d)
        return -1;
    *list = collectionlist_fromdictionary(d);
    // The dictionary is only a stage between file and list, and is freed whether or not the
    // conversion worked.
    object_free(d);
    return *list ? 0 : -1;
}

// Returns a collection that the caller must free, or null when the place, the file or the name is
// not found.
t_collection* collection_getnamedinvol(const char* filename, short path, symbol* name)
{
    path = collsrc_folder_or_user(path);
    if (!path || !name)
        return nullptr;
    if (filename) {
        t_collectionlist* list = nullptr;
        if (collectionlist_read(filename, path, &list) != 0)
            return nullptr;
        t_collection* found = collectionlist_getnamed(list, name);
        // The match is cloned before its list is freed, so the caller's object does not depend on
        // the list.
        t_collection* copy = found ? static_cast<t_collection*>(object_clone(found)) : nullptr;
        object_free(list);
        return copy;
    }
    std::string file = std::string(name->name) + kCollsrcSuffix;
    // The suffix has 8 characters, so at most 503 bytes of the name are kept: 503 + 8 + the
    // closing null = 512. Writing cuts names in the same way, so a collection with a longer name
    // is found again under its shortened file name.
    if (file.size() >= kCollsrcFileNameBytes)
        file = std::string(name->name).substr(0, kCollsrcFileNameBytes - 1 - std::strlen(kCollsrcSuffix)) + kCollsrcSuffix;
    t_dictionary* d = nullptr;
    if (dictionary_read(file.c_str(), path, &d) != 0 || !d)
        return nullptr;
    t_collection* x = collection_fromdictionary(d);
    object_free(d);
    return x;
}

// The caller frees *names with sysmem_freeptr. A folder without collections is a success with
// count 0 and a null array; -1 means a missing folder, an unreadable list file or no memory.
t_kiv_err collection_getnamesinvol(const char* filename, short path, long* count, symbol*** names)
{
    if (!count || !names)
        return -1;
    *count = 0;
    *names = nullptr;
    path = collsrc_folder_or_user(path);
    if (!path)
        return -1;
    if (filename) {
        t_collectionlist* list = nullptr;
        if (collectionlist_read(filename, path, &list) != 0)
            return -1;
        collectionlist_getnames(list, count, names);
        object_free(list);
        return 0;
    }
    const std::vector<symbol*> found = collsrc_folder_names(path);
    if (found.empty())
        return 0;
    *names = reinterpret_cast<symbol**>(sysmem_newptr(static_cast<long>(found.size() * sizeof(symbol*))));
    if (!*names)
        return -1;
    // Copying the pointers is enough, since symbols are shared and not owned by the array. The
    // count is set only after the allocation has succeeded.
    std::memcpy(*names, found.data(), found.size() * sizeof(symbol*));
    *count = static_cast<long>(found.size());
    return 0;
}

// Gives the stored dictionaries themselves, without building collection objects from them. Null
// means that the place or its list file could not be read, while a folder with no readable
// collection gives an empty array.
t_atomarray* collection_getatomarrayforvol(const char* filename, short path)
{
    path = collsrc_folder_or_user(path);
    if (!path)
        return nullptr;
    if (filename) {
        t_collectionlist* list = nullptr;
        if (collectionlist_read(filename, path, &list) != 0)
            return nullptr;
        t_dictionary* d = collectionlist_todictionary(list);
        object_free(list);
        object* arr = nullptr;
        t_atomarray* copy = nullptr;
        // The array found here belongs to the dictionary, so it is cloned before the dictionary is
        // freed.
        if (d && dictionary_getatomarray(d, gensym("collections"), &arr) == 0 && arr)
            copy = atomarray_clone(reinterpret_cast<t_atomarray*>(arr));
        object_free(d);
        return copy;
    }
    t_atomarray* out = atomarray_new(0, nullptr);
    if (!out)
        return nullptr;
    // The array owns the dictionaries added below, so freeing it frees them too, unless
    // collsrc_move_atoms takes them over first.
    atomarray_flags(out, ATOMARRAY_FLAG_OWNS_OBJECTS);
    collsrc_each_item(path, [&](uint32_t type, const char* file) {
        t_dictionary* d = nullptr;
        // A file that cannot be read is passed over and the walk goes on with the next.
        if (type != COLLECTION_FILETYPE || dictionary_read(file, path, &d) != 0 || !d)
            return;
        atom a;
        atom_setobj(&a, d);
        atomarray_appendatom(out, &a);
    });
    return out;
}

// Succeeds only when at least one name was found; otherwise *names is null and the result is -1. A
// name present in several sources is listed once for each.
t_kiv_err collection_getallnames(t_atomarray** names, long flags)
{
    if (!names)
        return -1;
    *names = nullptr;
    bool ok = false;
    // The ok results are not looked at: a source that fails adds no names and the others still
    // count.
    if ((flags & COLLECTION_SOURCE_USER) && collection_userfolder())
        collsrc_append_names(names, collsrc_names_of(nullptr, 0, &ok));
    if (flags & COLLECTION_SOURCE_FACTORY)
        if (const short interfaces = collsrc_factory_folder())
            collsrc_append_names(names, collsrc_names_of(kCollsrcFactoryFile, interfaces, &ok));
    if (flags & COLLECTION_SOURCE_PACKAGES)
        for (const short folder : collsrc_package_folders())
            collsrc_append_names(names, collsrc_names_of(nullptr, folder, &ok));
    if (*names && atomarray_getsize(*names) > 0)
        return 0;
    if (*names)
        object_free(*names);
    *names = nullptr;
    return -1;
}

// Unlike collection_getallnames, finding nothing is no error: the result is an empty array.
// Callers look at *all, which is null when the array could not be made, and free it when done.
t_kiv_err collection_getall(t_atomarray** all, long flags)
{
    if (!all)
        return 0;
    *all = atomarray_new(0, nullptr);
    if (!*all)
        return 0;
    atomarray_flags(*all, ATOMARRAY_FLAG_OWNS_OBJECTS);
    if ((flags & COLLECTION_SOURCE_USER) && collection_userfolder())
        collsrc_move_atoms(collection_getatomarrayforvol(nullptr, 0), *all);
    if (flags & COLLECTION_SOURCE_FACTORY)
        if (const short interfaces = collsrc_factory_folder())
            collsrc_move_atoms(collection_getatomarrayforvol(kCollsrcFactoryFile, interfaces), *all);
    if (flags & COLLECTION_SOURCE_PACKAGES)
        for (const short folder : collsrc_package_folders())
            collsrc_move_atoms(collection_getatomarrayforvol(nullptr, folder), *all);
    return 0;
}

// Earlier sources hide later ones: a user collection named "Drums" is returned even when a package
// has one too. Once a source lists the name, the search ends there, even if loading then fails.
t_collection* collection_findnamed(symbol* name, long flags)
{
    if (!name)
        return nullptr;
    auto lists = [name](const char* filename, short path) {
        bool ok = false;
        // Symbols are unique per text, so comparing pointers compares names.
        for (symbol* s : collsrc_names_of(filename, path, &ok))
            if (s == name)
                return true;
        return false;
    };
    if (flags & COLLECTION_SOURCE_USER)
        if (const short user = collection_userfolder(); user && lists(nullptr, user))
            return collection_getnamedinvol(nullptr, user, name);
    if (flags & COLLECTION_SOURCE_FACTORY)
        if (const short interfaces = collsrc_factory_folder(); interfaces && lists(kCollsrcFactoryFile, interfaces))
            return collection_getnamedinvol(kCollsrcFactoryFile, interfaces, name);
    if (flags & COLLECTION_SOURCE_PACKAGES)
        for (const short folder : collsrc_package_folders())
            if (lists(nullptr, folder))
                return collection_getnamedinvol(nullptr, folder, name);
    return nullptr;
}

}  // extern "C"

namespace kiv::app {

// Forwards to the file's own helper, so the rule for which package folders count is kept in one
// place.
std::vector<short> collection_package_folders()
{
    return collsrc_package_folders();
}

short collection_factory_folder()
{
    return collsrc_factory_folder();
}

}  // namespace kiv::app
