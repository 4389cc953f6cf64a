// Writing, deleting and renaming collection files. A name becomes a file name in its folder only
// when it cannot lead out of it.
#include <cstring>
#include <string>

#include "collections/collection.h"
#include "kiv/fileops.h"
#include "kiv/json.h"
#include "kiv/path.h"
#include "kiv/stdfolders.h"
#include "kiv/symbol.h"

namespace {

constexpr const char* kCollSuffix = ".kivcoll";
constexpr std::size_t kCollFileBytes = 512;

// "<name>.kivcoll", the name cut so that the whole fits in 512 bytes.
std::string collfile_file_of(const char* name)
{
    const std::size_t room = kCollFileBytes - 1 - std::strlen(kCollSuffix);
    return std::string(name).substr(0, room) + kCollSuffix;
}

void collfile_tell(const char* message, symbol* name)
{
    if (object* manager = collection_manager())
        object_notify(manager, gensym(message), name);
}

// The user's "collections" folder, made when missing (the program folder itself is made only
// where the path layer makes it).
short collfile_made_user_folder()
{
    if (const short found = collection_userfolder())
        return found;
    const short kiv = path_userkivfolder();
    short path = 0;
    return kiv && path_createfolder(kiv, "collections", &path) == 0 ? path : 0;
}

}  // namespace

extern "C" {

t_atom_long collection_nameisvalid(const char* name)
{
    if (!name || !*name || *name == '.' || std::strstr(name, ".."))
        return 0;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return 0;
    }
    return 1;
}

t_kiv_err collection_write(t_collection* x, short path)
{
    if (!x || (x->type != COLLECTION_TYPE_FILELIST && x->type != COLLECTION_TYPE_QUERY))
        return 0;
    if (!collection_nameisvalid(x->name->name))
        return -1;
    t_dictionary* d = collection_todictionary(x);
    if (!d)
        return -1;
    const t_kiv_err err = dictionary_write(d, collfile_file_of(x->name->name).c_str(), path);
    object_free(d);
    if (err != 0)
        return err;
    collfile_tell("modified", x->name);
    return 0;
}

t_kiv_err collection_deletenamed(const char* name)
{
    if (!collection_nameisvalid(name))
        return -1;
    const short folder = collection_userfolder();
    const std::string file = collfile_file_of(name);
    if (!folder || !path_exists(folder, file.c_str()))
        return -1;
    if (path_deletefile(file.c_str(), folder) != 0)
        return -1;
    collfile_tell("delete", gensym(name));
    return 0;
}

t_kiv_err collection_renamenamed(const char* oldname, const char* newname)
{
    if (!collection_nameisvalid(oldname) || !collection_nameisvalid(newname))
        return -1;
    t_collection* x = collection_getnamedinvol(nullptr, 0, gensym(oldname));
    if (!x)
        return -1;
    // Other types are never written to their own file: the old one would go with nothing new.
    if (x->type != COLLECTION_TYPE_FILELIST && x->type != COLLECTION_TYPE_QUERY) {
        object_free(x);
        return -1;
    }
    x->name = gensym(newname);
    const short folder = collection_userfolder();
    // The old file goes only once the new one is written.
    t_kiv_err err = folder ? collection_write(x, folder) : -1;
    if (err == 0 && std::strcmp(oldname, newname) != 0)
        collection_deletenamed(oldname);
    object_free(x);
    return err == 0 ? 0 : -1;
}

t_kiv_err collection_updatefromdictionary(t_dictionary* d)
{
    t_collectionlist* list = d ? collectionlist_fromdictionary(d) : nullptr;
    if (!list)
        return -1;
    if (linklist_getsize(list->collections) == 0) {
        object_free(list);
        return -1;
    }
    const short folder = collfile_made_user_folder();
    t_kiv_err result = folder ? 0 : -1;
    const t_atom_long n = folder ? linklist_getsize(list->collections) : 0;
    for (t_atom_long i = 0; i < n; ++i) {
        const t_kiv_err err = collection_write(static_cast<t_collection*>(linklist_getindex(list->collections, i)), folder);
        if (err != 0 && result == 0)
            result = err;
    }
    object_free(list);
    return result;
}

}  // extern "C"
